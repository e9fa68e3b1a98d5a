#pragma once
// A data object that tells about its own changes. When one of its values
// changes, the subclass calls notifyChange() (or assign(), which compares
// first): a bubbling "change" DataObjectEvent leaves the object and travels
// up through the data containers that hold it, so one listener on a list
// hears about every item in it. Setting a value to what it already holds
// sends nothing.
//
// A data object is held by at most one container at a time. Neither side
// owns the other through this link: whichever goes first, the other forgets
// it.

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/events/EventDispatcher.h"

namespace vorn::platform {

class DataContainer;

class DataObject : public EventDispatcher, public std::enable_shared_from_this<DataObject> {
 public:
  DataObject() = default;
  ~DataObject() override;

  // The container this object's changes bubble through, or null.
  DataContainer* container() const { return container_; }
  EventDispatcher* eventParent() const override;

 protected:
  // Sends one "change" for the named value.
  void notifyChange(const std::string& property);

  // Stores value in field and announces it, unless the field already holds
  // it (two not-a-numbers count as the same value). True when it changed.
  template <class T, class U>
  bool assign(T& field, U&& value, const std::string& property) {
    T next(std::forward<U>(value));
    if (same(field, next)) return false;
    field = std::move(next);
    notifyChange(property);
    return true;
  }

 private:
  friend class DataContainer;

  template <class T>
  static bool same(const T& a, const T& b) {
    if constexpr (std::is_floating_point_v<T>)
      return a == b || (std::isnan(a) && std::isnan(b));
    else
      return a == b;
  }

  DataContainer* container_ = nullptr;
};

}  // namespace vorn::platform
