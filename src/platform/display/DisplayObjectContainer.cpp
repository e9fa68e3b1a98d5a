/*
 * Edits an ordered list of children and keeps each child's parent pointer in step with it, sending
 * notices and bumping the picture revision on the way. New children enter through addChildAt() and
 * leave through removeChildAt(), so these two fix the order of notices: additions are announced
 * after linking, removals before unlinking. Listeners run in the middle of these operations and
 * may change the same lists, so positions are checked or looked up again after a dispatch.
 */
#include "platform/display/DisplayObjectContainer.h"

#include <algorithm>
#include <stdexcept>

#include "platform/display/Stage.h"

namespace vorn::platform {

namespace {

const char* kNull = "Error #2007: Parameter child must be non-null.";
const char* kSelf =
    "Error #2024: An object cannot be added as a child of itself or one of its children (or children's children, "
    "etc.).";
const char* kNotChild = "Error #2025: The supplied DisplayObject must be a child of the caller.";
const char* kRange = "Error #2006: The supplied index is out of bounds.";

// Parent first, then the children in order, as the runtime sends them.
void sendToSubtree(DisplayObject& o, const char* type) {
  // Holds the object while its listeners run, since one of them may drop the last other reference
  // and the object is still used below.
  auto keep = o.weak_from_this().lock();
  o.dispatchEvent(Event(type));
  if (auto* c = o.asContainer()) {
    auto kids = c->children();  // a listener may change the list
    for (auto& k : kids) sendToSubtree(*k, type);
  }
}

}  // namespace

DisplayObjectContainer::~DisplayObjectContainer() {
  // Children can outlive the container through other shared_ptrs, and their raw parent pointers
  // would dangle. No removal notices are sent here.
  for (auto& c : children_) c->parent_ = nullptr;
}

void DisplayObjectContainer::checkAddable(const std::shared_ptr<DisplayObject>& child) const {
  if (!child) throw std::invalid_argument(kNull);
  if (child.get() == this) throw std::invalid_argument(kSelf);
  // Refuses cycles, which would make every walk up the parent chain endless and let the
  // shared_ptrs keep each other alive.
  if (auto* c = child->asContainer(); c && c->contains(this)) throw std::invalid_argument(kSelf);
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::addChild(std::shared_ptr<DisplayObject> child) {
  checkAddable(child);
  int index = numChildren();
  if (child->parent_ == this) --index;  // moving to the top of its own parent
  return addChildAt(std::move(child), index);
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::addChildAt(std::shared_ptr<DisplayObject> child, int index) {
  checkAddable(child);
  // A child already here gives up its slot first, so its highest index is one lower: with three
  // children, 0 to 2 for one of them and 0 to 3 for a newcomer.
  int limit = numChildren() - (child->parent_ == this ? 1 : 0);
  if (index < 0 || index > limit) throw std::out_of_range(kRange);
  if (child->parent_ == this) {
    // A move within the same parent only reorders; no "removed" or "added" notice goes out.
    setChildIndex(child, index);
    return child;
  }
  if (child->parent_) child->parent_->removeChild(child);
  // A removal listener may have changed this list.
  index = std::min(index, numChildren());
  children_.insert(children_.begin() + index, child);
  child->parent_ = this;
  invalidateDisplay();
  child->dispatchEvent(Event(Event::ADDED, true));
  // An "added" listener may have moved the child elsewhere, so its parent is checked again before
  // the stage notices.
  if (child->parent_ == this && stage()) sendToSubtree(*child, Event::ADDED_TO_STAGE);
  return child;
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::removeChild(const std::shared_ptr<DisplayObject>& child) {
  if (!child) throw std::invalid_argument(kNull);
  return removeChild(child.get());
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::removeChild(DisplayObject* child) {
  if (!child) throw std::invalid_argument(kNull);
  int i = getChildIndex(child);
  if (i < 0) throw std::invalid_argument(kNotChild);
  return removeChildAt(i);
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::removeChildAt(int index) {
  if (index < 0 || index >= numChildren()) throw std::out_of_range(kRange);
  // This reference keeps the child alive through the listeners and the erase, and is what the
  // caller receives.
  std::shared_ptr<DisplayObject> child = children_[index];
  // The notices go out while the child is still attached, so "removed"
  // bubbles through its old parents.
  child->dispatchEvent(Event(Event::REMOVED, true));
  // Looked up after the "removed" notice, because a listener may have taken this container off the
  // stage.
  if (Stage* s = stage()) {
    sendToSubtree(*child, Event::REMOVED_FROM_STAGE);
    s->subtreeLeaving(*child);
  }
  // The index may be stale after the notices, so the child is found again by pointer. If a
  // listener has already removed it, its parent_ stays as that listener left it.
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) {
    children_.erase(it);
    child->parent_ = nullptr;
  }
  invalidateDisplay();
  return child;
}

void DisplayObjectContainer::removeChildren(int begin, int end) {
  if (end < 0) end = numChildren() - 1;
  // Lets the default arguments succeed on an empty container, where begin 0 would fail the range
  // check.
  if (numChildren() == 0 && begin == 0) return;
  if (begin < 0 || begin >= numChildren() || end >= numChildren() || end < begin) throw std::out_of_range(kRange);
  // Goes backwards so that the remaining indexes stay valid as the list shrinks; the check below
  // covers listeners that remove further children.
  for (int i = end; i >= begin; --i)
    if (i < numChildren()) removeChildAt(i);
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::getChildAt(int index) const {
  if (index < 0 || index >= numChildren()) throw std::out_of_range(kRange);
  return children_[index];
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::getChildByName(const std::string& name) const {
  // Searches direct children only; among equal names the one furthest back wins.
  for (const auto& c : children_)
    if (c->name() == name) return c;
  return nullptr;
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const {
  for (int i = 0; i < numChildren(); ++i)
    if (children_[i].get() == child) return i;
  return -1;
}

void DisplayObjectContainer::setChildIndex(const std::shared_ptr<DisplayObject>& child, int index) {
  if (!child) throw std::invalid_argument(kNull);
  int from = getChildIndex(child.get());
  if (from < 0) throw std::invalid_argument(kNotChild);
  if (index < 0 || index >= numChildren()) throw std::out_of_range(kRange);
  if (from == index) return;
  // The argument may refer to an element of children_ itself, which the erase would overwrite,
  // hence the copy. The index counts after the erase: in A, B, C, moving A to 2 gives B, C, A.
  auto keep = children_[from];
  children_.erase(children_.begin() + from);
  children_.insert(children_.begin() + index, keep);
  invalidateDisplay();
}

void DisplayObjectContainer::swapChildren(const std::shared_ptr<DisplayObject>& a,
                                          const std::shared_ptr<DisplayObject>& b) {
  // A null pointer matches no entry, so it is reported as a non-child.
  int ia = getChildIndex(a.get()), ib = getChildIndex(b.get());
  if (ia < 0 || ib < 0) throw std::invalid_argument(kNotChild);
  swapChildrenAt(ia, ib);
}

void DisplayObjectContainer::swapChildrenAt(int a, int b) {
  if (a < 0 || b < 0 || a >= numChildren() || b >= numChildren()) throw std::out_of_range(kRange);
  std::swap(children_[a], children_[b]);
  invalidateDisplay();
}

bool DisplayObjectContainer::contains(const DisplayObject* object) const {
  for (const DisplayObject* p = object; p; p = p->parent())
    if (p == this) return true;
  return false;
}

// Unites own content with each child's, in this container's space. The scrollRect clips before the
// child's transform because it is in the child's own coordinates. Empty children are skipped so
// that their position does not count; invisible ones do count.
Rectangle DisplayObjectContainer::localBounds() const {
  Rectangle r = ownContentBounds();
  for (const auto& c : children_) {
    Rectangle cb = c->localBounds();
    if (c->scrollRect()) cb = cb.intersection(*c->scrollRect());
    if (cb.isEmpty()) continue;
    r = r.unite(c->transformMatrix().transformRect(cb));
  }
  return r;
}

}  // namespace vorn::platform
