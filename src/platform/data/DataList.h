#pragma once
// An ordered list of data objects that owns them and is a data container:
// a "change" of any item bubbles through the list and on through whatever
// holds it.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "platform/data/DataContainer.h"

namespace vorn::platform {

template <class T>
class DataList : public DataContainer {
  static_assert(std::is_base_of_v<DataObject, T>, "a DataList holds data objects");

 public:
  using const_iterator = typename std::vector<std::shared_ptr<T>>::const_iterator;

  DataList() = default;
  ~DataList() override = default;

  // Throws std::invalid_argument for no item.
  void push_back(std::shared_ptr<T> item) {
    if (!item) throw std::invalid_argument("DataList: no item to add");
    hold(*item);
    items_.push_back(std::move(item));
  }
  void clear() {
    for (auto& item : items_) release(*item);
    items_.clear();
  }
  // The list becomes exactly these items, in this order.
  void assign(std::vector<std::shared_ptr<T>> items) {
    clear();
    for (auto& item : items) push_back(std::move(item));
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const std::shared_ptr<T>& operator[](std::size_t i) const { return items_[i]; }
  const std::shared_ptr<T>& at(std::size_t i) const { return items_.at(i); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const std::vector<std::shared_ptr<T>>& items() const { return items_; }

 private:
  std::vector<std::shared_ptr<T>> items_;
};

}  // namespace vorn::platform
