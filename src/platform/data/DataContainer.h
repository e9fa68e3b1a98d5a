#pragma once
// A data object that holds others: their "change" events bubble through it
// (and on through whatever holds the container). What a container owns is
// up to the subclass (DataList keeps its items); this base only keeps the
// links, so that neither side is left pointing at the other once one of
// them is gone.

#include <vector>

#include "platform/data/DataObject.h"

namespace vorn::platform {

class DataContainer : public DataObject {
 public:
  DataContainer() = default;
  ~DataContainer() override;

  // The objects whose changes bubble through this container, in the order
  // they joined.
  const std::vector<DataObject*>& held() const { return held_; }

 protected:
  // From now on item's changes bubble through this container; an item held
  // by another container leaves that one. Throws std::invalid_argument for
  // the container itself or one that holds it, which would send a change
  // round in a circle.
  void hold(DataObject& item);
  // The item's changes no longer pass through here; nothing when it is not
  // held here.
  void release(DataObject& item);

 private:
  friend class DataObject;
  void forget(const DataObject* item);

  std::vector<DataObject*> held_;
};

}  // namespace vorn::platform
