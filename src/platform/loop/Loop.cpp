/*
 * Keeps the installed loop in a global pointer and runs callbacks so that an escaping exception
 * goes to the hook or, without a working hook, to the console. Frame notices take the same route,
 * so an exception leaving one dispatch does not stop the next.
 */
#include "platform/loop/Loop.h"

#include <stdexcept>
#include <string>

#include "platform/log/DebugConsole.h"

namespace vorn::platform {

namespace {
Loop* g_current = nullptr;
}

Loop::Loop() : previous_(g_current) { g_current = this; }

Loop::~Loop() {
  // Loops nest: destroying the innermost one reinstates the loop that was current when it was
  // constructed.
  if (g_current == this) g_current = previous_;
}

Loop& Loop::current() {
  if (!g_current) throw std::logic_error("no event loop installed");
  return *g_current;
}

Loop* Loop::currentOrNull() { return g_current; }

void Loop::setFrameRate(double fps) {
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(fps > 0)) throw std::invalid_argument("frame rate must be positive");
  frameRate_ = fps;
}

void Loop::invoke(const Callback& fn) noexcept {
  try {
    fn();
  } catch (...) {
    reportUncaught(std::current_exception());
  }
}

void Loop::reportUncaught(std::exception_ptr error) noexcept {
  try {
    if (errorHook_) {
      errorHook_(error);
      return;
    }
  } catch (...) {
    // The hook itself failed: fall through to the plain report, with both.
    try {
      DebugConsole::write("Uncaught error in the uncaught-error handler: " + describe(std::current_exception()));
    } catch (...) {
    }
  }
  try {
    DebugConsole::write("Uncaught error: " + describe(error));
  } catch (...) {
  }
}

std::string Loop::describe(std::exception_ptr error) {
  if (!error) return "null";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void Loop::pumpFrame() {
  // Counted before the notices go out, so listeners of the first frame read 1.
  ++frameCount_;
  invoke([this] { frames_.dispatchEvent(Event(Event::ENTER_FRAME)); });
  invoke([this] { frames_.dispatchEvent(Event(Event::EXIT_FRAME)); });
  invoke([this] { frames_.dispatchEvent(Event(Event::RENDER)); });
}

}  // namespace vorn::platform
