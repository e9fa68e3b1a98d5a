#pragma once
// A signal dispatched with one value. It is made with the name of the value
// type it carries; the name documents the signal and is not checked (every
// signal of the service carries a decoded JSON value, "Object").
//
//   auto paid = ORVSSignal1::listener([](const nlohmann::json& v) { ... });
//   ORVService::paymentSuccessful.add(paid);

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bridges/orvs/signals/SignalBase.h"

namespace vorn::bridges::orvs {

class ORVSSignal1 : public SignalBase {
 public:
  using Callback = std::function<void(const nlohmann::json&)>;
  using Listener = std::shared_ptr<const Callback>;

  ORVSSignal1() : valueType_("Object") {}
  explicit ORVSSignal1(std::string valueType) : valueType_(std::move(valueType)) {}

  static Listener listener(Callback fn) { return std::make_shared<const Callback>(std::move(fn)); }

  const std::string& valueType() const { return valueType_; }
  void add(const Listener& l) { addListener(l, false); }
  void addOnce(const Listener& l) { addListener(l, true); }
  void remove(const Listener& l) { removeListener(l.get()); }
  bool has(const Listener& l) const { return hasListener(l.get()); }
  void dispatch(const nlohmann::json& value);

 private:
  std::string valueType_;
};

}  // namespace vorn::bridges::orvs
