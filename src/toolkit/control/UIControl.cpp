#include "toolkit/control/UIControl.h"

#include <limits>

#include "platform/events/Event.h"

namespace vorn::toolkit {

namespace {
// Ahead of every other frame listener, so properties are committed before
// anything reads them in the same frame.
constexpr int kFirst = std::numeric_limits<int>::max();
}  // namespace

void UIControl::invalidateProperties() {
  if (enterFrame_.active()) return;
  enterFrame_ = listen(platform::Event::ENTER_FRAME, [this](platform::Event&) { validateProperties(); }, false, kFirst);
  exitFrame_ = listen(platform::Event::EXIT_FRAME, [this](platform::Event&) { validateProperties(); }, false, kFirst);
}

void UIControl::validateProperties() {
  enterFrame_.reset();
  exitFrame_.reset();
  commitProperies();
}

}  // namespace vorn::toolkit
