/*
 * Keeps each object's placement state and derives matrices, bounds, hit tests and pointer
 * positions from it on demand, walking the parent chain at each call. Most setters store a value
 * and bump a process-wide revision only when the value differs. A registry keyed by creation
 * serial holds raw pointers to the live objects; the constructor and destructor maintain it, and
 * the frame broadcast reads it through weak pointers. Registry and counters take no lock, so
 * display objects must be used from one thread.
 */
#include "platform/display/DisplayObject.h"

#include <cmath>
#include <map>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Stage.h"
#include "platform/text/FontRegistry.h"

namespace vorn::platform {

namespace {
std::uint64_t g_revision = 1;
std::uint64_t g_nextSerial = 1;
// Creation order keeps the frame broadcast deterministic.
std::map<std::uint64_t, DisplayObject*>& registry() {
  // Built on first use, so an object created during another source file's static initialisation
  // still finds a working map.
  static std::map<std::uint64_t, DisplayObject*> r;
  return r;
}
constexpr double kPi = 3.14159265358979323846;
}  // namespace

DisplayObject::DisplayObject() : serial_(g_nextSerial++) {
  registry().emplace(serial_, this);
  touchRevision();
}

DisplayObject::~DisplayObject() {
  registry().erase(serial_);
  touchRevision();
}

// A newly registered face changes how every text draws, so the font
// generation counts as a change of the picture too.
std::uint64_t DisplayObject::revision() { return g_revision + FontRegistry::instance().generation(); }
void DisplayObject::touchRevision() { ++g_revision; }

std::vector<std::weak_ptr<DisplayObject>> DisplayObject::liveObjectsListening(const std::string& type) {
  std::vector<std::weak_ptr<DisplayObject>> out;
  for (auto& [serial, obj] : registry())
    if (obj->hasEventListener(type)) {
      // Expired for an object that no shared_ptr owns, or whose constructor or destructor is still
      // running; such objects are left out.
      auto w = obj->weak_from_this();
      if (!w.expired()) out.push_back(std::move(w));
    }
  return out;
}

// Returns from the enclosing setter when the value is equal, so repeating an assignment leaves the
// revision alone.
#define VORN_SET(field, v)   \
  do {                       \
    if (field == (v)) return; \
    field = (v);             \
    invalidateDisplay();     \
  } while (0)

void DisplayObject::setX(double v) { VORN_SET(x_, v); }
void DisplayObject::setY(double v) { VORN_SET(y_, v); }
void DisplayObject::setScaleX(double v) { VORN_SET(scaleX_, v); }
void DisplayObject::setScaleY(double v) { VORN_SET(scaleY_, v); }
void DisplayObject::setRotation(double degrees) {
  // The runtime keeps rotation within -180..180.
  double r = std::fmod(degrees, 360.0);
  // fmod keeps the sign and stays below 360 in size, so one correction is enough: 270 becomes -90,
  // -190 becomes 170, and 180 stays.
  if (r > 180) r -= 360;
  if (r < -180) r += 360;
  VORN_SET(rotation_, r);
}
void DisplayObject::setAlpha(double v) { VORN_SET(alpha_, v); }
void DisplayObject::setVisible(bool v) { VORN_SET(visible_, v); }
void DisplayObject::setBlendMode(BlendMode mode) { VORN_SET(blendMode_, mode); }
#undef VORN_SET

std::vector<std::shared_ptr<BitmapFilter>> DisplayObject::filters() const {
  std::vector<std::shared_ptr<BitmapFilter>> out;
  for (const auto& f : filters_) out.push_back(f->clone());
  return out;
}

void DisplayObject::setFilters(const std::vector<std::shared_ptr<BitmapFilter>>& filters) {
  filters_.clear();
  // Null entries are dropped here, which lets filters() clone every stored entry without a check.
  for (const auto& f : filters)
    if (f) filters_.push_back(f->clone());
  invalidateDisplay();
}

void DisplayObject::setScrollRect(std::optional<Rectangle> r) {
  scrollRect_ = r;
  invalidateDisplay();
}

double DisplayObject::width() const { return getBounds(parent_).width; }
double DisplayObject::height() const { return getBounds(parent_).height; }

void DisplayObject::setWidth(double w) {
  Rectangle b = localBounds();
  // With a scrollRect the visible size is the rectangle's, not the content's. The scale comes from
  // the unscaled size, so 50 units set to 100 give scaleX 2 whatever it was before.
  if (scrollRect_) b = {0, 0, scrollRect_->width, scrollRect_->height};
  // No scale can give empty content a width; returning also avoids dividing by zero.
  if (b.width <= 0) return;
  setScaleX(w / b.width);
}

void DisplayObject::setHeight(double h) {
  Rectangle b = localBounds();
  if (scrollRect_) b = {0, 0, scrollRect_->width, scrollRect_->height};
  if (b.height <= 0) return;
  setScaleY(h / b.height);
}

Stage* DisplayObject::stage() const {
  const DisplayObject* p = this;
  while (p->parent_) p = p->parent_;
  return const_cast<DisplayObject*>(p)->asStage();
}

DisplayObject* DisplayObject::root() const {
  const DisplayObject* p = this;
  while (p->parent_ && !p->parent_->asStage()) p = p->parent_;
  return const_cast<DisplayObject*>(p);
}

Matrix DisplayObject::transformMatrix() const {
  Matrix m;
  double r = rotation_ * kPi / 180.0;
  m.createBox(scaleX_, scaleY_, r, x_, y_);
  if (scrollRect_) {
    // The shift applies before scale and rotation, bringing the rectangle's corner to the origin:
    // with scrollRect x 10, scaleX 2 and x 100, local 10 lands on 100.
    Matrix shift(1, 0, 0, 1, -scrollRect_->x, -scrollRect_->y);
    return shift.then(m);
  }
  return m;
}

void DisplayObject::setTransformMatrix(const Matrix& m) {
  x_ = m.tx;
  y_ = m.ty;
  scaleX_ = std::hypot(m.a, m.b);
  scaleY_ = std::hypot(m.c, m.d);
  // Only position, two scales and a rotation are stored, so skew is lost. Mirroring goes into
  // scaleY: a = -1, d = 1 becomes scaleX 1, scaleY -1, rotation 180, which is the same transform.
  if (m.determinant() < 0) scaleY_ = -scaleY_;
  rotation_ = std::atan2(m.b, m.a) * 180.0 / kPi;
  invalidateDisplay();
}

Matrix DisplayObject::concatenatedMatrix() const {
  Matrix m = transformMatrix();
  for (const DisplayObject* p = parent_; p; p = p->parent_) m.concat(p->transformMatrix());
  return m;
}

Rectangle DisplayObject::getBounds(const DisplayObject* targetSpace) const {
  Rectangle local = localBounds();
  if (scrollRect_) local = local.intersection(*scrollRect_);
  Matrix toTarget = concatenatedMatrix();
  // Both matrices lead to a topmost ancestor's space, so the two objects must share one for the
  // result to mean anything.
  if (targetSpace) toTarget.concat(targetSpace->concatenatedMatrix().inverted());
  // An empty object still has a place: its origin in the target space, with zero size.
  if (local.isEmpty()) {
    Point p = toTarget.transformPoint({0, 0});
    return {p.x, p.y, 0, 0};
  }
  return toTarget.transformRect(local);
}

Point DisplayObject::localToGlobal(const Point& p) const { return concatenatedMatrix().transformPoint(p); }
Point DisplayObject::globalToLocal(const Point& p) const {
  return concatenatedMatrix().inverted().transformPoint(p);
}

bool DisplayObject::hitTestContent(const Point& local, bool) const {
  return localBounds().containsPoint(local);
}

namespace {
// Depth-first search that converts the global point into each object's own space. An invisible
// object or a point outside the scrollRect rules out the whole subtree, children included.
bool hitTree(const DisplayObject& o, const Point& global, bool shapeFlag) {
  if (!o.visible()) return false;
  Point local = o.globalToLocal(global);
  if (o.scrollRect() && !Rectangle{o.scrollRect()->x, o.scrollRect()->y, o.scrollRect()->width,
                                   o.scrollRect()->height}
                             .containsPoint(local))
    return false;
  if (o.hitTestContent(local, shapeFlag)) return true;
  if (auto* c = const_cast<DisplayObject&>(o).asContainer())
    for (const auto& child : c->children())
      if (hitTree(*child, global, shapeFlag)) return true;
  return false;
}
}  // namespace

bool DisplayObject::hitTestPoint(double stageX, double stageY, bool shapeFlag) const {
  // An axis-aligned box in the topmost space: a rotated object is also hit in the box's empty
  // corners, and visible() is not consulted.
  if (!shapeFlag) return getBounds(nullptr).contains(stageX, stageY);
  return hitTree(*this, {stageX, stageY}, true);
}

bool DisplayObject::hitTestObject(const DisplayObject& other) const {
  return getBounds(nullptr).intersects(other.getBounds(nullptr));
}

double DisplayObject::mouseX() const {
  Stage* s = stage();
  if (!s) return 0;
  return globalToLocal({s->pointerX(), s->pointerY()}).x;
}

double DisplayObject::mouseY() const {
  Stage* s = stage();
  if (!s) return 0;
  return globalToLocal({s->pointerX(), s->pointerY()}).y;
}

EventDispatcher* DisplayObject::eventParent() const { return parent_; }

}  // namespace vorn::platform
