#pragma once
// Children in back-to-front order. Errors use the runtime's messages:
// std::invalid_argument for a null child, adding an object to itself or to
// its own descendant and removing a non-child; std::out_of_range for an
// index out of bounds. Adding a child that already has a parent moves it
// (it is removed there first, with the removal notices).

#include <memory>
#include <string>
#include <vector>

#include "platform/display/InteractiveObject.h"

namespace vorn::platform {

class DisplayObjectContainer : public InteractiveObject {
 public:
  ~DisplayObjectContainer() override;

  std::shared_ptr<DisplayObject> addChild(std::shared_ptr<DisplayObject> child);
  std::shared_ptr<DisplayObject> addChildAt(std::shared_ptr<DisplayObject> child, int index);
  std::shared_ptr<DisplayObject> removeChild(const std::shared_ptr<DisplayObject>& child);
  std::shared_ptr<DisplayObject> removeChild(DisplayObject* child);
  std::shared_ptr<DisplayObject> removeChildAt(int index);
  // Removes children [begin, end]; end -1 means the last one.
  void removeChildren(int begin = 0, int end = -1);
  std::shared_ptr<DisplayObject> getChildAt(int index) const;
  std::shared_ptr<DisplayObject> getChildByName(const std::string& name) const;
  int getChildIndex(const DisplayObject* child) const;
  int getChildIndex(const std::shared_ptr<DisplayObject>& child) const { return getChildIndex(child.get()); }
  void setChildIndex(const std::shared_ptr<DisplayObject>& child, int index);
  void swapChildren(const std::shared_ptr<DisplayObject>& a, const std::shared_ptr<DisplayObject>& b);
  void swapChildrenAt(int a, int b);
  // True for the container itself and every descendant.
  bool contains(const DisplayObject* object) const;
  bool contains(const std::shared_ptr<DisplayObject>& object) const { return contains(object.get()); }
  int numChildren() const { return static_cast<int>(children_.size()); }
  const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }

  // With false, a hit anywhere inside makes this container the target.
  bool mouseChildren = true;
  bool tabChildren = true;

  Rectangle localBounds() const override;
  DisplayObjectContainer* asContainer() override { return this; }

  // Own drawing (a sprite's graphics) below the children.
  virtual Rectangle ownContentBounds() const { return {}; }

 private:
  void checkAddable(const std::shared_ptr<DisplayObject>& child) const;
  std::vector<std::shared_ptr<DisplayObject>> children_;
};

}  // namespace vorn::platform
