#pragma once
// Native extension contexts: created by extension id, synchronous calls by
// name with positional JSON-like arguments and a return value (null for
// nothing), asynchronous "status" events with a code and a level text. Each
// id is served by a registered native half; on the desktop the halves are
// configured by a device profile and every call can be recorded to a call log
// (one JSON object per line: {"ext", "call", "args", "result"}; a call whose
// half threw has "error" instead of "result"), and so can every status event
// as it is dispatched ({"ext", "status", "level"}, the level as the JSON it
// holds). Arguments that carry secrets are marked with redactInCallLog, and
// members that do (tokens) with redactKeyInCallLog; both are recorded as
// "<redacted>".
//
// Status events may be sent from any thread: they are posted to the loop and
// dispatched on a later turn, never inside the call that caused them, and
// not at all once the context is disposed or gone.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/events/Event.h"
#include "platform/events/EventDispatcher.h"

namespace vorn::platform {

class StatusEvent : public Event {
 public:
  static constexpr const char* STATUS = "status";
  StatusEvent(std::string code, std::string level) : Event(STATUS), code(std::move(code)), level(std::move(level)) {}
  std::string code;
  std::string level;
  VORN_EVENT_CLONE(StatusEvent)
  std::string toString() const override {
    return formatToString("StatusEvent", "code=\"" + code + "\" level=\"" + level + "\"");
  }
};

class ExtensionContext;

// The native side of one extension id.
class NativeHalf {
 public:
  virtual ~NativeHalf() = default;
  // Called once the context exists; keep the emitter to send status events.
  virtual void attach(std::function<void(const std::string& code, const std::string& level)> emitStatus) {}
  virtual nlohmann::json call(const std::string& name, const std::vector<nlohmann::json>& args) = 0;
  virtual void dispose() {}
};

class ExtensionContext : public EventDispatcher {
 public:
  using HalfFactory = std::function<std::unique_ptr<NativeHalf>()>;

  // Null when no half serves the id.
  static std::shared_ptr<ExtensionContext> createExtensionContext(const std::string& extensionId);
  static void registerNativeHalf(const std::string& extensionId, HalfFactory factory);
  static void unregisterNativeHalf(const std::string& extensionId);
  // Records every call of every context to this file, appended, one flushed
  // line per call ("" stops recording). False when the file cannot be
  // opened; recording then stays as it was.
  static bool setCallLog(const std::string& path);
  // The argument at this position of this call is never written to the log.
  static void redactInCallLog(const std::string& extensionId, const std::string& callName, std::size_t argIndex);
  // A member of this name, anywhere in the arguments, results and status
  // levels of this extension (also inside texts that hold JSON), is never
  // written to the log.
  static void redactKeyInCallLog(const std::string& extensionId, const std::string& key);

  ~ExtensionContext() override;
  const std::string& extensionId() const { return id_; }
  // Throws std::logic_error after dispose(). What the half throws reaches
  // the caller.
  nlohmann::json call(const std::string& name, const std::vector<nlohmann::json>& args = {});
  // Detaches the half (its dispose() runs once); also done by the destructor.
  void dispose();
  bool disposed() const { return !half_; }

 private:
  ExtensionContext(std::string id, std::unique_ptr<NativeHalf> half);
  std::string id_;
  // Gone after dispose(): status events still queued for the loop see that
  // and are dropped.
  std::unique_ptr<NativeHalf> half_;
  // A half disposed from inside one of its own calls is destroyed once that
  // call has returned.
  int callDepth_ = 0;
  std::unique_ptr<NativeHalf> retired_;
};

}  // namespace vorn::platform
