#include "platform/data/DataObject.h"

#include "platform/data/DataContainer.h"
#include "platform/data/DataObjectEvent.h"

namespace vorn::platform {

DataObject::~DataObject() {
  if (container_) container_->forget(this);
}

EventDispatcher* DataObject::eventParent() const { return container_; }

void DataObject::notifyChange(const std::string& property) {
  // An object that is not owned through shared_ptr (a member of another)
  // still announces its change; the event then carries no object, and the
  // target says who changed.
  DataObjectEvent change(DataObjectEvent::CHANGE, weak_from_this().lock(), property, true);
  dispatchEvent(change);
}

}  // namespace vorn::platform
