#pragma once
// The account chooser: one row per account of the device, in the order the
// device gave them, the first one chosen; the Play button under the rows
// and, under a "Войти через:" line, the social button. Pressing a row
// chooses it; Play sends "connect" (currentAccaunt() is then the account to
// sign in with) and the social button "cancel" (the player goes to the web
// sign-in instead). Nothing else happens on a press.
//
// The screen (background, button, label, social button, placement) is
// built when the chooser first joins the screen, the rows when it is made.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "platform/display/TextField.h"
#include "platform/events/ListenerGroup.h"
#include "signin/accaunt/PlayButton.h"
#include "signin/accaunt/SocialButton.h"
#include "toolkit/controls/radiobuttons/RadioButtonGroup.h"

namespace vorn::signin {

class AccauntsWindow : public toolkit::RadioButtonGroup {
 public:
  static constexpr const char* CONNECT = "connect";
  static constexpr const char* CANCEL = "cancel";

  static constexpr double ROW_WIDTH = 530;
  static constexpr double ROW_HEIGHT = 66;
  static constexpr double ROW_GAP = 2;
  static constexpr int ROW_FONT_SIZE = 22;
  static constexpr std::uint32_t ROW_ODD_COLOR = 0x1C2126;
  static constexpr std::uint32_t ROW_EVEN_COLOR = 0x262C33;
  static constexpr const char* SOCIAL_LABEL = "Войти через:";

  static std::shared_ptr<AccauntsWindow> create(std::vector<std::string> accaunts) {
    return RadioButtonGroup::create<AccauntsWindow>(std::move(accaunts));
  }

  // Use create().
  explicit AccauntsWindow(std::vector<std::string> accaunts);
  ~AccauntsWindow() override;

  const std::vector<std::string>& accaunts() const { return _accaunts; }
  // The chosen account; empty when there is none (no accounts at all).
  std::string currentAccaunt() const;

  // Null until the chooser has been on the screen, and after dispose().
  const std::shared_ptr<platform::Bitmap>& background() const { return background_; }
  const std::shared_ptr<PlayButton>& playButton() const { return playButton_; }
  const std::shared_ptr<platform::TextField>& socialLabel() const { return socialLabel_; }
  const std::shared_ptr<SocialButton>& socialButton() const { return socialButton_; }

  void dispose() override;

 protected:
  std::shared_ptr<toolkit::RadioButton> createButton(std::uint32_t index) override;
  void build() override;

 private:
  void show();

  std::vector<std::string> _accaunts;
  std::shared_ptr<platform::Bitmap> background_;
  std::shared_ptr<platform::Shape> plate_;
  std::shared_ptr<PlayButton> playButton_;
  std::shared_ptr<platform::TextField> socialLabel_;
  std::shared_ptr<SocialButton> socialButton_;
  bool shown_ = false;
  platform::ListenerGroup listeners_;
};

}  // namespace vorn::signin
