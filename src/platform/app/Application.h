#pragma once
// The application object: device key presses (with a cancellable default
// action: Back closes the application unless prevented), activate and
// deactivate, invoke (from a notification, with a reason and arguments),
// keep-awake, exit, the capability string (with "&DP=" and the screen
// density) and the manufacturer text, and uncaught errors, whose default
// report can be cancelled. It installs itself as the loop's uncaught-error
// hook: the backend calls attachToLoop() once its loop exists, and the first
// instance() does it by itself when a loop is already installed then.
//
// activate() and deactivate() send their events only when the state changes,
// so a backend that reports focus twice does not pause the game twice.
//
// Events: KeyboardEvent "keyDown", "activate", "deactivate", InvokeEvent
// "invoke", UncaughtErrorEvent "uncaughtError", "exiting".

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/app/KeyboardEvent.h"
#include "platform/events/EventDispatcher.h"

namespace vorn::platform {

class InvokeEvent : public Event {
 public:
  static constexpr const char* INVOKE = "invoke";
  InvokeEvent(std::string reason, nlohmann::json arguments)
      : Event(INVOKE), reason(std::move(reason)), arguments(std::move(arguments)) {}
  std::string reason;
  nlohmann::json arguments;
  VORN_EVENT_CLONE(InvokeEvent)
};

class UncaughtErrorEvent : public Event {
 public:
  static constexpr const char* UNCAUGHT_ERROR = "uncaughtError";
  explicit UncaughtErrorEvent(std::exception_ptr error) : Event(UNCAUGHT_ERROR, true, true), error(error) {}
  std::exception_ptr error;
  // The error's text ("Error: " + what()).
  std::string text() const;
  VORN_EVENT_CLONE(UncaughtErrorEvent)
  std::string toString() const override;
};

class Loop;

class Application : public EventDispatcher {
 public:
  static constexpr const char* EXITING = "exiting";

  static Application& instance();
  // Errors that escape the loop's callbacks become uncaughtError events.
  void attachToLoop(Loop& loop);

  // Device facts, set by the backend from its device profile.
  // The runtime-style capability string ("A=t&...&M=Android%20Linux&...&DP=320"),
  // values percent-encoded. The density entry comes last, so the text after
  // the first "&DP=" of the decoded string is the number alone, however its
  // reader converts it.
  std::string capabilities() const;
  void setScreenDpi(double dpi);  // throws std::invalid_argument unless positive and finite
  double screenDpi() const { return dpi_; }
  void setScreenResolution(int width, int height);
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  std::string manufacturer() const { return manufacturer_; }
  void setManufacturer(std::string text) { manufacturer_ = std::move(text); }

  // Input from the backend. Returns false when the default action was
  // prevented (for Back: the application does not close).
  bool keyDown(std::uint32_t keyCode);
  void activate();
  void deactivate();
  // arguments: a list (null is sent as an empty list).
  void invoke(const std::string& reason, const nlohmann::json& arguments);
  bool active() const { return active_; }

  // The handler is the backend's (screen saver off while on).
  void setKeepAwake(bool on);
  bool keepAwake() const { return keepAwake_; }
  void setKeepAwakeHandler(std::function<void(bool)> handler) { keepAwakeHandler_ = std::move(handler); }

  // Ends the application: sends "exiting", then the backend's exit handler,
  // once; later calls do nothing. Without a handler the installed loop is
  // stopped.
  void exit(int code = 0);
  void setExitHandler(std::function<void(int)> handler) { exitHandler_ = std::move(handler); }
  bool exited() const { return exited_; }

  // Reports an uncaught error; unless a listener cancels it, the default
  // report writes it to the console.
  void reportUncaughtError(std::exception_ptr error);

  // Tests only.
  void resetForTesting();

 private:
  Application();
  double dpi_ = 160;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  std::string manufacturer_ = "Android Linux";
  bool active_ = true;
  bool keepAwake_ = false;
  bool exited_ = false;
  std::function<void(int)> exitHandler_;
  std::function<void(bool)> keepAwakeHandler_;
};

}  // namespace vorn::platform
