/*
 * Keeps both ends of the link between a container and its items in step: the pointer in held_ and
 * the item's container_.
 */
#include "platform/data/DataContainer.h"

#include <algorithm>
#include <stdexcept>

namespace vorn::platform {

DataContainer::~DataContainer() {
  for (DataObject* item : held_) item->container_ = nullptr;
}

void DataContainer::hold(DataObject& item) {
  if (item.container_ == this) return;
  // If A holds B, then B.hold(A) walks from B up to A and throws before any link is altered.
  for (const DataObject* up = this; up; up = up->container_)
    if (up == &item) throw std::invalid_argument("DataContainer: a container cannot hold itself or one that holds it");
  if (item.container_) item.container_->forget(&item);
  item.container_ = this;
  held_.push_back(&item);
}

void DataContainer::release(DataObject& item) {
  if (item.container_ != this) return;
  forget(&item);
  item.container_ = nullptr;
}

// Leaves the item's own container_ alone: hold() replaces it, release() nulls it, and a dying item
// no longer needs it.
void DataContainer::forget(const DataObject* item) {
  held_.erase(std::remove(held_.begin(), held_.end(), item), held_.end());
}

}  // namespace vorn::platform
