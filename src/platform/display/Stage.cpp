/*
 * Routes pointer, keyboard and frame input to the objects of a display tree. Pointer calls store
 * the position, find a target through hitIn, update the hover state and then send the mouse event;
 * key calls go to the focus object or else to the stage. Focus, hover and pressed objects are kept
 * as weak pointers and looked up again after events, because listeners may move the focus or
 * remove objects in the middle of a call.
 */
#include "platform/display/Stage.h"

#include <algorithm>
#include <vector>

#include "platform/app/KeyboardEvent.h"
#include "platform/display/FocusEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/loop/Loop.h"

namespace vorn::platform {

namespace {
// Kept in creation order: instance() returns the newest stage, while the oldest one sends the
// shared frame events.
std::vector<Stage*>& liveStages() {
  static std::vector<Stage*> s;
  return s;
}

// A hit with a null target means non-interactive content was struck, and an enclosing container
// has to claim it.
struct Hit {
  bool hit = false;
  InteractiveObject* target = nullptr;
};

// Tries children from last to first and the container's own drawing after them, since that lies
// below the children.
Hit hitIn(DisplayObject& o, const Point& global) {
  if (!o.visible()) return {};
  Point local = o.globalToLocal(global);
  // A point outside the scroll rectangle misses the whole subtree, children included.
  if (const auto& sr = o.scrollRect(); sr && !sr->containsPoint(local)) return {};
  auto* c = o.asContainer();
  if (!c) {
    if (!o.hitTestContent(local, true)) return {};
    InteractiveObject* io = o.asInteractive();
    if (!io) return {true, nullptr};  // content of the parent
    return io->mouseEnabled ? Hit{true, io} : Hit{};
  }
  const auto& kids = c->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    Hit h = hitIn(**it, global);
    if (!h.hit) continue;
    // The container answers for its children here. If its mouseEnabled is off too, this reports a
    // miss, so objects further down can still be hit.
    if (!c->mouseChildren) return c->mouseEnabled ? Hit{true, c} : Hit{};
    if (h.target) return h;
    if (c->mouseEnabled) return {true, c};
    // Content of a container that lets the pointer through: look further down.
  }
  // The stage's hitTestContent accepts its whole area, so the stage is left out here and hitTarget
  // supplies it as the fallback.
  if (!c->asStage() && c->hitTestContent(local, true) && c->mouseEnabled) return {true, c};
  return {};
}

// Lists o and its interactive ancestors, innermost first; null gives an empty list.
std::vector<InteractiveObject*> chainOf(InteractiveObject* o) {
  std::vector<InteractiveObject*> out;
  for (DisplayObject* p = o; p; p = p->parent())
    if (auto* io = p->asInteractive()) out.push_back(io);
  return out;
}

InteractiveObject* lockInteractive(const std::weak_ptr<DisplayObject>& w) {
  auto s = w.lock();
  return s ? s->asInteractive() : nullptr;
}
}  // namespace

Stage::Stage(int width, int height) : width_(width), height_(height) {
  liveStages().push_back(this);
  if (Loop* loop = Loop::currentOrNull()) {
    enterFrame_ = loop->frames().listen(Event::ENTER_FRAME, [this](Event&) { onFrame(Event::ENTER_FRAME); });
    exitFrame_ = loop->frames().listen(Event::EXIT_FRAME, [this](Event&) { onFrame(Event::EXIT_FRAME); });
    render_ = loop->frames().listen(Event::RENDER, [this](Event&) { onFrame(Event::RENDER); });
  }
}

Stage::~Stage() {
  auto& s = liveStages();
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
}

Stage* Stage::instance() { return liveStages().empty() ? nullptr : liveStages().back(); }

void Stage::setSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  invalidateDisplay();
  dispatchEvent(Event(Event::RESIZE));
}

void Stage::setFullScreenSize(int width, int height) {
  fullW_ = width;
  fullH_ = height;
}

void Stage::setColor(std::uint32_t rgb) {
  color_ = rgb & 0xFFFFFF;
  invalidateDisplay();
}

double Stage::frameRate() const {
  Loop* l = Loop::currentOrNull();
  return l ? l->frameRate() : 60;
}

void Stage::setFrameRate(double fps) {
  if (Loop* l = Loop::currentOrNull()) l->setFrameRate(fps);
}

Rectangle Stage::localBounds() const { return DisplayObjectContainer::localBounds(); }

bool Stage::hitTestContent(const Point& local, bool) const {
  return Rectangle{0, 0, double(width_), double(height_)}.containsPoint(local);
}

// Enter and exit frame events go to listening objects whatever their stage, so only the oldest
// stage sends them; with two stages they would otherwise arrive twice. Render is per stage and
// needs a pending invalidation.
void Stage::onFrame(const char* type) {
  bool render = std::string(type) == Event::RENDER;
  if (render) {
    if (!invalidated_) return;
    // Cleared before dispatching, so a request made by a render listener is kept for the next
    // render event.
    invalidated_ = false;
  } else if (liveStages().front() != this) {
    return;
  }
  for (auto& w : DisplayObject::liveObjectsListening(type)) {
    // An earlier listener may have destroyed this object; the lock also keeps it alive during its
    // own dispatch.
    auto o = w.lock();
    if (!o) continue;
    if (render && o->stage() != this) continue;
    o->dispatchEvent(Event(type));
  }
}

InteractiveObject* Stage::focus() const { return lockInteractive(focus_); }

void Stage::setFocus(InteractiveObject* object) {
  // An object that is not on this stage counts as null, so asking for it clears the focus.
  if (object && object->stage() != this) object = nullptr;
  InteractiveObject* old = focus();
  if (old == object) return;
  // Both objects are held until the end, as a listener may drop the last other reference.
  std::shared_ptr<DisplayObject> oldKeep = focus_.lock();
  std::shared_ptr<DisplayObject> newKeep = object ? object->weak_from_this().lock() : nullptr;
  focus_ = newKeep;
  invalidateDisplay();
  if (old) old->dispatchEvent(FocusEvent(FocusEvent::FOCUS_OUT, object));
  // A FOCUS_OUT listener may have moved the focus elsewhere, in which case FOCUS_IN would be
  // untrue.
  if (object && focus() == object) object->dispatchEvent(FocusEvent(FocusEvent::FOCUS_IN, old));
}

InteractiveObject* Stage::hitTarget(double x, double y) {
  Hit h = hitIn(*this, {x, y});
  return h.target ? h.target : this;
}

// Walks up from the hovered object, so a child inside a button sprite shows the hand too.
bool Stage::wantsHandCursor() const {
  for (DisplayObject* p = lockInteractive(hover_); p; p = p->parent())
    if (auto* s = dynamic_cast<Sprite*>(p); s && s->buttonMode && s->useHandCursor && s->mouseEnabled) return true;
  return false;
}

template <class E>
void Stage::sendMouse(InteractiveObject* target, const char* type, InteractiveObject* related) {
  if (!target) return;
  auto keep = target->weak_from_this().lock();
  Point local = target->globalToLocal({pointerX_, pointerY_});
  E ev(type, local.x, local.y, pointerX_, pointerY_, related, buttonDown_);
  target->dispatchEvent(ev);
}

// Compares the ancestor chains of the old and new targets. Moving between siblings A and B in
// panel P sends rollOut to A and rollOver to B but neither to P, which is in both chains.
// Roll-outs run from inner to outer, roll-overs from outer to inner.
void Stage::updateHover(InteractiveObject* target) {
  InteractiveObject* old = lockInteractive(hover_);
  if (old == target) return;
  auto oldKeep = hover_.lock();
  hover_ = target ? target->weak_from_this() : std::weak_ptr<DisplayObject>();
  auto oldChain = chainOf(old);
  auto newChain = chainOf(target);
  auto in = [](const std::vector<InteractiveObject*>& v, InteractiveObject* o) {
    return std::find(v.begin(), v.end(), o) != v.end();
  };
  if (old) {
    sendMouse<MouseEvent>(old, MouseEvent::MOUSE_OUT, target);
    for (auto* o : oldChain)
      if (!in(newChain, o)) sendMouse<MouseEvent>(o, MouseEvent::ROLL_OUT, target);
  }
  if (target) {
    sendMouse<MouseEvent>(target, MouseEvent::MOUSE_OVER, old);
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
      if (!in(oldChain, *it)) sendMouse<MouseEvent>(*it, MouseEvent::ROLL_OVER, old);
  }
}

void Stage::pointerDown(double x, double y) {
  pointerX_ = x;
  pointerY_ = y;
  buttonDown_ = true;
  InteractiveObject* target = hitTarget(x, y);
  auto keep = target->weak_from_this().lock();
  updateHover(target);
  pressed_ = target->weak_from_this();
  sendMouse<MouseEvent>(target, MouseEvent::MOUSE_DOWN);
  // keep is null for a target that no shared_ptr owns; apart from the stage itself, such an object
  // is not touched again after the event.
  if (!keep && target != this) return;
  // Pressing something that takes no focus clears the current one. This follows MOUSE_DOWN, so if
  // a listener took the target off the stage, setFocus treats it as null.
  setFocus(target->takesFocusOnClick() ? target : nullptr);
  if (auto* tf = dynamic_cast<TextField*>(target)) tf->handlePointerDown(tf->globalToLocal({x, y}));
}

void Stage::pointerMove(double x, double y) {
  pointerX_ = x;
  pointerY_ = y;
  InteractiveObject* target = hitTarget(x, y);
  auto keep = target->weak_from_this().lock();
  updateHover(target);
  sendMouse<MouseEvent>(target, MouseEvent::MOUSE_MOVE);
}

void Stage::pointerUp(double x, double y) {
  pointerX_ = x;
  pointerY_ = y;
  buttonDown_ = false;
  InteractiveObject* target = hitTarget(x, y);
  auto keep = target->weak_from_this().lock();
  updateHover(target);
  sendMouse<MouseEvent>(target, MouseEvent::MOUSE_UP);
  InteractiveObject* pressed = lockInteractive(pressed_);
  // Reset before CLICK is sent, so one press gives at most one click.
  pressed_.reset();
  // A click needs the press and the release on the same object, and that
  // object still on this stage.
  if (pressed == target && (target == this || target->stage() == this)) {
    sendMouse<MouseEvent>(target, MouseEvent::CLICK);
    // A click listener may have removed the field from the stage, so that is checked again.
    if (auto* tf = dynamic_cast<TextField*>(target); tf && tf->stage() == this)
      tf->handleClick(tf->globalToLocal({x, y}));
  }
}

bool Stage::keyDown(std::uint32_t keyCode, std::uint32_t charCode) {
  InteractiveObject* target = focus();
  if (!target) target = this;
  auto keep = target->weak_from_this().lock();
  KeyboardEvent ev(KeyboardEvent::KEY_DOWN, keyCode, charCode);
  // A false result holds back the text field's own key handling and is passed to the caller. The
  // focus is read again below, so a field focused by a listener gets the key.
  bool go = target->dispatchEvent(ev);
  if (go)
    if (auto* tf = dynamic_cast<TextField*>(focus())) tf->handleKeyDown(keyCode);
  return go;
}

bool Stage::keyUp(std::uint32_t keyCode, std::uint32_t charCode) {
  InteractiveObject* target = focus();
  if (!target) target = this;
  auto keep = target->weak_from_this().lock();
  KeyboardEvent ev(KeyboardEvent::KEY_UP, keyCode, charCode);
  return target->dispatchEvent(ev);
}

void Stage::textInput(const std::string& utf8) {
  if (auto* tf = dynamic_cast<TextField*>(focus())) tf->handleTextInput(utf8);
}

// Focus is dropped through setFocus, which sends FOCUS_OUT; hover is cleared without events, so
// the next updateHover starts with no old target.
void Stage::subtreeLeaving(DisplayObject& subtree) {
  auto* c = subtree.asContainer();
  auto within = [&](InteractiveObject* o) { return o && (o == &subtree || (c && c->contains(o))); };
  if (within(focus())) setFocus(nullptr);
  if (within(lockInteractive(hover_))) hover_.reset();
}

}  // namespace vorn::platform
