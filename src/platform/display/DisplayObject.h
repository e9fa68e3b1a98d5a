#pragma once
// The display tree, in the runtime's terms.
//
//   DisplayObject            position, scale, rotation, alpha, visible, name,
//     |                      filters, blend mode, scrollRect, bounds,
//     |                      local/global conversion, hit tests
//     +- Shape               vector drawing (graphics), not interactive
//     +- Bitmap              a BitmapData picture, smoothing
//     +- InteractiveObject   mouseEnabled; a pointer or focus target
//          +- TextField      formatted text, HTML subset, input
//          +- DisplayObjectContainer   children in order, mouseChildren
//               +- Sprite    graphics, buttonMode / useHandCursor
//               +- Stage     the root: size, colour, focus, frames, input
//
// Ownership: parents own their children (shared_ptr); the parent pointer is
// raw. Objects are always made with std::make_shared: the frame broadcast
// reaches an object through weak_from_this(). Events travel along the
// parent chain (capture, target, bubble). Notices: "added"/"removed" (bubble)
// on the child itself, "addedToStage"/"removedFromStage" on the child and
// every descendant. "enterFrame"/"exitFrame" go to every display object that
// listens, on the stage or not; "render" to those on a stage after
// Stage::invalidate().
//
// Every change that alters the picture bumps revision(), which the
// presenters compare to skip frames in which nothing changed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/BitmapFilter.h"
#include "platform/display/BlendMode.h"
#include "platform/display/Matrix.h"
#include "platform/display/Rectangle.h"
#include "platform/events/EventDispatcher.h"

namespace vorn::platform {

class DisplayObjectContainer;
class InteractiveObject;
class Stage;

class DisplayObject : public EventDispatcher, public std::enable_shared_from_this<DisplayObject> {
 public:
  DisplayObject();
  ~DisplayObject() override;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  double x() const { return x_; }
  double y() const { return y_; }
  void setX(double v);
  void setY(double v);
  double scaleX() const { return scaleX_; }
  double scaleY() const { return scaleY_; }
  void setScaleX(double v);
  void setScaleY(double v);
  // Degrees, clockwise.
  double rotation() const { return rotation_; }
  void setRotation(double degrees);
  double alpha() const { return alpha_; }
  void setAlpha(double v);
  bool visible() const { return visible_; }
  void setVisible(bool v);

  // Size of the bounds in the parent's space. Setting it scales the object
  // (a text field overrides this and resizes itself instead).
  virtual double width() const;
  virtual double height() const;
  virtual void setWidth(double w);
  virtual void setHeight(double h);

  BlendMode blendMode() const { return blendMode_; }
  void setBlendMode(BlendMode mode);

  // Copies in, copies out (see BitmapFilter).
  std::vector<std::shared_ptr<BitmapFilter>> filters() const;
  void setFilters(const std::vector<std::shared_ptr<BitmapFilter>>& filters);
  const std::vector<std::shared_ptr<BitmapFilter>>& filterList() const { return filters_; }

  // Clips the object to the rectangle and shows its (x, y) at the origin.
  const std::optional<Rectangle>& scrollRect() const { return scrollRect_; }
  void setScrollRect(std::optional<Rectangle> r);

  // Stored only; the renderer draws every frame anyway.
  bool cacheAsBitmap = false;

  DisplayObjectContainer* parent() const { return parent_; }
  // The stage this object is on, or null.
  Stage* stage() const;
  // The topmost ancestor below the stage (the object itself if it has no
  // parent), the runtime's application root for the main tree.
  DisplayObject* root() const;

  // Own transform (from x, y, scale and rotation, plus scrollRect offset).
  Matrix transformMatrix() const;
  void setTransformMatrix(const Matrix& m);
  // Transform from this object's space to the space of the topmost ancestor.
  Matrix concatenatedMatrix() const;

  // Content bounds in the object's own space (before its transform).
  virtual Rectangle localBounds() const { return {}; }
  // Bounds in targetSpace's coordinates; null means the topmost ancestor.
  Rectangle getBounds(const DisplayObject* targetSpace) const;
  Rectangle getRect(const DisplayObject* targetSpace) const { return getBounds(targetSpace); }

  Point localToGlobal(const Point& p) const;
  Point globalToLocal(const Point& p) const;
  // Stage coordinates. With shapeFlag the actual drawn shape counts,
  // otherwise the bounds.
  bool hitTestPoint(double stageX, double stageY, bool shapeFlag = false) const;
  bool hitTestObject(const DisplayObject& other) const;
  // Pointer position (the stage's last one) in this object's space.
  double mouseX() const;
  double mouseY() const;

  // The content of this object alone (not children) contains the local point.
  virtual bool hitTestContent(const Point& local, bool shapeFlag) const;

  virtual InteractiveObject* asInteractive() { return nullptr; }
  virtual DisplayObjectContainer* asContainer() { return nullptr; }
  virtual Stage* asStage() { return nullptr; }
  const DisplayObjectContainer* asContainer() const {
    return const_cast<DisplayObject*>(this)->asContainer();
  }

  EventDispatcher* eventParent() const override;

  // Process-wide picture revision (see above).
  static std::uint64_t revision();
  static void touchRevision();
  // Every live display object in creation order, for the frame broadcast.
  static std::vector<std::weak_ptr<DisplayObject>> liveObjectsListening(const std::string& type);

 protected:
  // Marks the picture as changed.
  void invalidateDisplay() const { touchRevision(); }

 private:
  friend class DisplayObjectContainer;
  std::string name_;
  double x_ = 0, y_ = 0, scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
  bool visible_ = true;
  BlendMode blendMode_ = BlendMode::Normal;
  std::vector<std::shared_ptr<BitmapFilter>> filters_;
  std::optional<Rectangle> scrollRect_;
  DisplayObjectContainer* parent_ = nullptr;
  std::uint64_t serial_;
};

}  // namespace vorn::platform
