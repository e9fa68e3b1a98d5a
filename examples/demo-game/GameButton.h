#pragma once
// A button of the demo game's screen: a rounded, lit plate with a caption,
// named after what it does so that input scripts can tap it by name. The
// whole plate is the hit area (its caption does not take the pointer).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/events/ListenerGroup.h"

namespace vorn::demogame {

class GameButton : public platform::Sprite {
 public:
  struct Look {
    std::uint32_t top = 0x4a5568;
    std::uint32_t bottom = 0x2d3440;
    std::uint32_t edge = 0x8a96a8;
    std::uint32_t text = 0xFFFFFF;
    int fontSize = 15;
  };
  static Look plain();
  static Look accent();   // the main action: orange
  static Look gold();     // the shop
  static Look danger();   // leaving the game

  GameButton(const std::string& name, const std::string& caption, double width, double height, Look look,
             std::function<void()> onClick);

  const std::shared_ptr<platform::TextField>& caption() const { return caption_; }

 private:
  std::shared_ptr<platform::TextField> caption_;
  std::function<void()> onClick_;
  platform::ListenerGroup listeners_;
};

}  // namespace vorn::demogame
