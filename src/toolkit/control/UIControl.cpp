/*
 * Adds two deferred notices to the drawing cycle: property commits put off to a frame boundary,
 * and tutorial events tied to drawing and clearing. Both wait through listener handles, which are
 * released as soon as the wait is over.
 */
#include "toolkit/control/UIControl.h"

#include <limits>

#include "platform/events/Event.h"
#include "toolkit/control/events/UIEvent.h"

namespace vorn::toolkit {

namespace {
// Ahead of every other frame listener, so properties are committed before
// anything reads them in the same frame.
constexpr int kFirst = std::numeric_limits<int>::max();
}  // namespace

void UIControl::invalidateProperties() {
  // Both handles are set and reset together, so one stands for the pair.
  if (enterFrame_.active()) return;
  enterFrame_ = listen(platform::Event::ENTER_FRAME, [this](platform::Event&) { validateProperties(); }, false, kFirst);
  exitFrame_ = listen(platform::Event::EXIT_FRAME, [this](platform::Event&) { validateProperties(); }, false, kFirst);
}

void UIControl::validateProperties() {
  // Released before the commit, so a commit that invalidates again gets a new request instead of
  // being ignored.
  enterFrame_.reset();
  exitFrame_.reset();
  commitProperies();
}

void UIControl::setTutor(bool value) {
  if (value == tutor_) return;
  tutor_ = value;
  if (!value) {
    tutorWait_.reset();
    return;
  }
  if (drawn()) {
    sendTutorDrawn();
    return;
  }
  tutorWait_ = listen("draw", [this](platform::Event&) {
    tutorWait_.reset();
    sendTutorDrawn();
  });
}

void UIControl::sendTutorDrawn() {
  if (stage()) dispatchEvent(UIEvent(UIEvent::TUTOR_CONTOL_DRAWED, true));
}

bool UIControl::clear() {
  tutorWait_.reset();
  if (tutor_) dispatchEvent(UIEvent(UIEvent::TUTOR_CONTOL_CLEARED, true));
  return ResourceContainer::clear();
}

}  // namespace vorn::toolkit
