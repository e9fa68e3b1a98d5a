#pragma once
// The event model every part of the launcher reports through. An event has a
// type text, may bubble, may be cancelable, and travels through the capture,
// target and bubble phases of the dispatcher chain it is sent on.

#include <memory>
#include <string>

namespace vorn::platform {

class EventDispatcher;

enum class EventPhase { None = 0, Capturing = 1, AtTarget = 2, Bubbling = 3 };

class Event {
 public:
  // Type names used by the platform itself; parts add their own.
  static constexpr const char* COMPLETE = "complete";
  static constexpr const char* CHANGE = "change";
  static constexpr const char* ADDED = "added";
  static constexpr const char* REMOVED = "removed";
  static constexpr const char* ADDED_TO_STAGE = "addedToStage";
  static constexpr const char* REMOVED_FROM_STAGE = "removedFromStage";
  static constexpr const char* ENTER_FRAME = "enterFrame";
  static constexpr const char* EXIT_FRAME = "exitFrame";
  static constexpr const char* RENDER = "render";
  static constexpr const char* RESIZE = "resize";
  static constexpr const char* OPEN = "open";
  static constexpr const char* CLOSE = "close";
  static constexpr const char* CANCEL = "cancel";
  static constexpr const char* CONNECT = "connect";
  static constexpr const char* ACTIVATE = "activate";
  static constexpr const char* DEACTIVATE = "deactivate";

  explicit Event(std::string type, bool bubbles = false, bool cancelable = false);
  virtual ~Event() = default;
  Event(const Event&) = default;
  Event& operator=(const Event&) = default;

  const std::string& type() const { return type_; }
  bool bubbles() const { return bubbles_; }
  bool cancelable() const { return cancelable_; }
  EventPhase eventPhase() const { return phase_; }
  EventDispatcher* target() const { return target_; }
  EventDispatcher* currentTarget() const { return currentTarget_; }

  void stopPropagation() { stopPropagation_ = true; }
  void stopImmediatePropagation() {
    stopPropagation_ = true;
    stopImmediate_ = true;
  }
  bool isPropagationStopped() const { return stopPropagation_; }
  bool isImmediatePropagationStopped() const { return stopImmediate_; }

  // Only a cancelable event can have its default action prevented.
  void preventDefault() {
    if (cancelable_) defaultPrevented_ = true;
  }
  bool isDefaultPrevented() const { return defaultPrevented_; }

  // A fresh copy with the same type, flags and payload, but no dispatch state:
  // what a dispatcher sends when it is asked to send an event already sent.
  virtual std::unique_ptr<Event> clone() const;

  // "[Event type="x" bubbles=false cancelable=false eventPhase=2]"
  virtual std::string toString() const;

 protected:
  // Resets what a dispatch wrote so a copy can travel again.
  void resetDispatchState();
  std::string formatToString(const std::string& className, const std::string& extra = {}) const;

 private:
  friend class EventDispatcher;
  std::string type_;
  bool bubbles_ = false;
  bool cancelable_ = false;
  EventPhase phase_ = EventPhase::None;
  EventDispatcher* target_ = nullptr;
  EventDispatcher* currentTarget_ = nullptr;
  bool stopPropagation_ = false;
  bool stopImmediate_ = false;
  bool defaultPrevented_ = false;
  bool dispatched_ = false;
};

// Derived events implement clone() with this one line.
#define VORN_EVENT_CLONE(Type)                                        \
  std::unique_ptr<::vorn::platform::Event> clone() const override {   \
    auto c = std::make_unique<Type>(*this);                           \
    c->resetDispatchState();                                          \
    return c;                                                         \
  }

}  // namespace vorn::platform
