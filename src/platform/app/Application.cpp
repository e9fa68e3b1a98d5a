#include "platform/app/Application.h"

#include <cmath>
#include <stdexcept>

#include "platform/log/DebugConsole.h"
#include "platform/loop/Loop.h"
#include "platform/values/NumberFormat.h"
#include "platform/values/Url.h"

namespace vorn::platform {

std::string UncaughtErrorEvent::text() const { return "Error: " + Loop::describe(error); }

std::string UncaughtErrorEvent::toString() const {
  return formatToString("UncaughtErrorEvent", "text=\"" + text() + "\"");
}

Application::Application() = default;

Application& Application::instance() {
  static Application* app = [] {
    auto* a = new Application();  // lives to the end: listeners may run during shutdown
    if (Loop* loop = Loop::currentOrNull()) a->attachToLoop(*loop);
    return a;
  }();
  return *app;
}

void Application::attachToLoop(Loop& loop) {
  loop.setUncaughtErrorHook([](std::exception_ptr error) { Application::instance().reportUncaughtError(error); });
}

std::string Application::capabilities() const {
  // Shaped like the mobile runtime's server string: feature flags, then the
  // device facts, each value percent-encoded.
  std::string s = "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=t&SP=t&SB=f&DEB=f";
  s += "&M=" + urlEncodeComponent(manufacturer_);
  if (screenWidth_ > 0 && screenHeight_ > 0)
    s += "&R=" + std::to_string(screenWidth_) + "x" + std::to_string(screenHeight_);
  s += "&COL=color&AR=1.0&OS=" + urlEncodeComponent("Linux") + "&L=en&IME=t&PT=Application&TLS=t";
  s += "&DP=" + urlEncodeComponent(formatNumber(dpi_));
  return s;
}

void Application::setScreenDpi(double dpi) {
  if (!std::isfinite(dpi) || dpi <= 0) throw std::invalid_argument("screen density must be a positive number");
  dpi_ = dpi;
}

void Application::setScreenResolution(int width, int height) {
  if (width < 0 || height < 0) throw std::invalid_argument("screen resolution must not be negative");
  screenWidth_ = width;
  screenHeight_ = height;
}

bool Application::keyDown(std::uint32_t keyCode) {
  KeyboardEvent e(KeyboardEvent::KEY_DOWN, keyCode);
  bool proceed = dispatchEvent(e);
  // Back closes the application, as the device does, unless a listener
  // took the key.
  if (proceed && keyCode == KeyboardEvent::BACK) exit(0);
  return proceed;
}

void Application::activate() {
  if (active_) return;
  active_ = true;
  dispatchEvent(Event(Event::ACTIVATE));
}

void Application::deactivate() {
  if (!active_) return;
  active_ = false;
  dispatchEvent(Event(Event::DEACTIVATE));
}

void Application::invoke(const std::string& reason, const nlohmann::json& arguments) {
  InvokeEvent e(reason, arguments.is_null() ? nlohmann::json::array() : arguments);
  dispatchEvent(e);
}

void Application::setKeepAwake(bool on) {
  keepAwake_ = on;
  if (keepAwakeHandler_) keepAwakeHandler_(on);
}

void Application::exit(int code) {
  if (exited_) return;
  // Set before the event: a listener that calls exit() again must not
  // start a second shutdown.
  exited_ = true;
  try {
    dispatchEvent(Event(EXITING));
  } catch (...) {
    // The application ends anyway; a failing listener is only reported.
    reportUncaughtError(std::current_exception());
  }
  if (exitHandler_) {
    exitHandler_(code);
  } else if (Loop* loop = Loop::currentOrNull()) {
    loop->stop();
  }
}

void Application::reportUncaughtError(std::exception_ptr error) {
  UncaughtErrorEvent e(error);
  if (dispatchEvent(e)) DebugConsole::write("Uncaught error: " + Loop::describe(error));
}

void Application::resetForTesting() {
  removeAllEventListeners();
  dpi_ = 160;
  screenWidth_ = 0;
  screenHeight_ = 0;
  manufacturer_ = "Android Linux";
  active_ = true;
  keepAwake_ = false;
  exited_ = false;
  exitHandler_ = nullptr;
  keepAwakeHandler_ = nullptr;
}

}  // namespace vorn::platform
