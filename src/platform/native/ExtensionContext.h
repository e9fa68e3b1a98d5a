#pragma once
// Native extension contexts: created by extension id, synchronous calls by
// name with positional JSON-like arguments and a return value (null for
// nothing), asynchronous "status" events with a code and a level text. Each
// id is served by a registered native half; on the desktop the halves are
// configured by a device profile and every call can be recorded to a call log
// (one JSON object per line: {"ext", "call", "args", "result"}).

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
  // Records every call of every context to this file ("" stops recording).
  static void setCallLog(const std::string& path);

  ~ExtensionContext() override;
  const std::string& extensionId() const { return id_; }
  // Throws std::logic_error after dispose().
  nlohmann::json call(const std::string& name, const std::vector<nlohmann::json>& args = {});
  void dispose();
  bool disposed() const { return !half_; }

 private:
  ExtensionContext(std::string id, std::unique_ptr<NativeHalf> half);
  std::string id_;
  std::unique_ptr<NativeHalf> half_;
  std::shared_ptr<bool> alive_;
};

}  // namespace vorn::platform
