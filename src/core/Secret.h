#pragma once
// A credential held as a setting: the game service's application secret,
// later tokens and session keys. Its text is reached only by reveal(), at the
// one place that hands it across a boundary; every other way of turning it
// into text (the log, a JSON dump) gives the mask.

#include <string>
#include <utility>

namespace vorn::core {

class Secret {
 public:
  static constexpr const char* MASK = "[secret]";

  Secret() = default;
  explicit Secret(std::string value) : value_(std::move(value)) {}

  bool empty() const { return value_.empty(); }
  const std::string& reveal() const { return value_; }
  std::string toString() const { return MASK; }

  bool operator==(const Secret& other) const { return value_ == other.value_; }

 private:
  std::string value_;
};

}  // namespace vorn::core
