#pragma once
// What the sign-in screens' tests share: a stage the size of the smallest
// design surface, taps on display objects and typing, all through the stage
// as a player's input arrives.

#include <memory>
#include <string>

#include "platform/display/DisplayObject.h"
#include "platform/display/Stage.h"
#include "signin/create/InputNameGroup.h"
#include "support/TestSupport.h"

namespace vorn::test {

class SigninTest : public LoopTest {
 protected:
  ~SigninTest() override { signin::InputNameGroup::resetForTesting(); }

  // A press and release in the middle of what the object shows (or at an
  // offset from its top left corner).
  void tap(const platform::DisplayObject& object) {
    auto b = object.getBounds(stage.get());
    tapAt(b.x + b.width / 2, b.y + b.height / 2);
  }
  void tapAt(double x, double y) {
    stage->pointerDown(x, y);
    stage->pointerUp(x, y);
  }
  // Typed text, one character at a time as a keyboard sends it.
  void type(const std::string& utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
      std::size_t n = 1;
      auto c = static_cast<unsigned char>(utf8[i]);
      if (c >= 0xF0) n = 4;
      else if (c >= 0xE0) n = 3;
      else if (c >= 0xC0) n = 2;
      stage->textInput(utf8.substr(i, n));
      i += n;
    }
  }
  void backspace(int times = 1) {
    for (int i = 0; i < times; ++i) stage->keyDown(8);
  }
  // Lets ms pass with the frames that fall in them (one every 10 ms here).
  void wait(std::int64_t ms) {
    for (std::int64_t t = 0; t < ms; t += 10) {
      loop.advance(std::min<std::int64_t>(10, ms - t));
      loop.stepFrame();
    }
  }

  std::shared_ptr<platform::Stage> stage = std::make_shared<platform::Stage>(1024, 620);
};

}  // namespace vorn::test
