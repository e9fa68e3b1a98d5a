#pragma once
// A native half for tests: answers calls from a table by name (or a
// function), records every call with its arguments, and lets the test send
// status events. Registered for an extension id while it lives; what it
// recorded stays readable after the context that used it is gone.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::test {

class NativeScript {
 public:
  struct Call {
    std::string name;
    std::vector<nlohmann::json> args;
  };
  using Answer = std::function<nlohmann::json(const std::string& name, const std::vector<nlohmann::json>& args)>;

  explicit NativeScript(std::string extensionId);
  ~NativeScript();
  NativeScript(const NativeScript&) = delete;
  NativeScript& operator=(const NativeScript&) = delete;

  // The answer of a call by name (null for calls not listed), unless
  // answerWith decides.
  void answer(const std::string& name, nlohmann::json result);
  void answerWith(Answer fn);

  const std::vector<Call>& calls() const;
  // "name" per call, in order.
  std::vector<std::string> names() const;
  // "name(args as JSON)" per call, e.g. ORVS_sendGAEvent(["first","start","level",-1]).
  std::vector<std::string> texts() const;
  // The calls named so.
  std::vector<Call> callsOf(const std::string& name) const;
  void clearCalls();

  // A status event from the native side (dispatched on a later loop turn).
  void emit(const std::string& code, const std::string& level = "");
  int contextsMade() const;

  // What the script and its halves share.
  struct Shared;

 private:
  std::string id_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace vorn::test
