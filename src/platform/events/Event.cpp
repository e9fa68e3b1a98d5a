/*
 * Builds events, copies them for another dispatch and renders them as text; derived events reuse
 * the reset in their clone() and the formatter in their toString().
 */
#include "platform/events/Event.h"

namespace vorn::platform {

Event::Event(std::string type, bool bubbles, bool cancelable)
    : type_(std::move(type)), bubbles_(bubbles), cancelable_(cancelable) {}

std::unique_ptr<Event> Event::clone() const {
  auto c = std::make_unique<Event>(*this);
  // The copy constructor takes the dispatch state along too; without this reset, a copy of a
  // stopped event would stop again at the first dispatcher with listeners.
  c->resetDispatchState();
  return c;
}

void Event::resetDispatchState() {
  phase_ = EventPhase::None;
  target_ = nullptr;
  currentTarget_ = nullptr;
  stopPropagation_ = false;
  stopImmediate_ = false;
  defaultPrevented_ = false;
  dispatched_ = false;
}

std::string Event::formatToString(const std::string& className, const std::string& extra) const {
  std::string s = "[" + className + " type=\"" + type_ + "\" bubbles=" + (bubbles_ ? "true" : "false") +
                  " cancelable=" + (cancelable_ ? "true" : "false") +
                  " eventPhase=" + std::to_string(static_cast<int>(phase_));
  if (!extra.empty()) s += " " + extra;
  return s + "]";
}

std::string Event::toString() const { return formatToString("Event"); }

}  // namespace vorn::platform
