#pragma once
// The settable properties of a control, addressed by name: what a state
// record assigns when its state is entered. A control registers the
// properties it lets states set; values travel as std::any and must hold
// exactly the property's type (a filter list for "filters", a double for
// "alpha", a bool for "visible").

#include <any>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace vorn::toolkit {

class ControlProperties {
 public:
  template <class T>
  void add(const std::string& name, std::function<T()> get, std::function<void(const T&)> set) {
    entries_.insert_or_assign(
        name, Entry{[get = std::move(get)] { return std::any(get()); },
                    [name, set = std::move(set)](const std::any& v) {
                      const T* typed = std::any_cast<T>(&v);
                      if (!typed)
                        throw std::invalid_argument("Property " + name + " cannot take a value of type " +
                                                    v.type().name());
                      set(*typed);
                    }});
  }

  bool has(const std::string& name) const { return entries_.count(name) != 0; }
  // Both throw std::out_of_range for a name that is not registered; set
  // throws std::invalid_argument for a value of another type.
  std::any get(const std::string& name) const { return entry(name).get(); }
  void set(const std::string& name, const std::any& value) const { entry(name).set(value); }

 private:
  struct Entry {
    std::function<std::any()> get;
    std::function<void(const std::any&)> set;
  };
  const Entry& entry(const std::string& name) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) throw std::out_of_range("Property " + name + " not found on the control");
    return it->second;
  }
  std::map<std::string, Entry> entries_;
};

}  // namespace vorn::toolkit
