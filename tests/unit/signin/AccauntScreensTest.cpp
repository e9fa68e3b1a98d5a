// The account chooser, the account bar and the Play button, pressed through
// the stage.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Sprite.h"
#include "signin/accaunt/AccauntPictures.h"
#include "signin/accaunt/AccauntView.h"
#include "signin/accaunt/AccauntsWindow.h"
#include "signin/accaunt/NativAccauntIcon.h"
#include "signin/accaunt/PlayButton.h"
#include "toolkit/ScaleSettings.h"
#include "toolkit/controls/radiobuttons/ComboBoxButton.h"
#include "toolkit/styles/ColorStyles.h"
#include "unit/signin/SigninTestSupport.h"

using namespace vorn;
using signin::AccauntsWindow;
using signin::AccauntView;
using signin::PlayButton;
using toolkit::ComboBoxButton;

namespace {

// Puts the chooser on the stage and records what it reports. Tests press its parts and then look
// at chosen and cancels, which is how the window tells its owner what was decided.
class AccauntScreensTest : public test::SigninTest {
 protected:
  std::shared_ptr<AccauntsWindow> shown(std::vector<std::string> accaunts) {
    auto window = AccauntsWindow::create(std::move(accaunts));
    // Captures a plain pointer: a shared one, kept inside the window's own listener, would make
    // the window hold itself. The account is read at the moment of the event, so the record shows
    // who was current then.
    connects_ = window->listen(AccauntsWindow::CONNECT, [this, w = window.get()](platform::Event&) {
      chosen.push_back(w->currentAccaunt());
    });
    cancels_ = window->listen(AccauntsWindow::CANCEL, [this](platform::Event&) { ++cancels; });
    // The listeners are in place before the window is shown, and one frame runs before a test
    // measures or taps anything.
    stage->addChild(window);
    loop.stepFrame();
    return window;
  }
  // The selection as the player sees it: 1 for the chosen row and 0.5 for the rest, in the order
  // of the rows.
  static std::vector<double> alphas(const AccauntsWindow& w) {
    std::vector<double> out;
    for (const auto& row : w.buttons()) out.push_back(row->alpha());
    return out;
  }

  std::vector<std::string> chosen;
  int cancels = 0;

 private:
  // Kept as members so that they outlive shown; a second call in the same test would replace them.
  platform::ListenerHandle connects_;
  platform::ListenerHandle cancels_;
};

}  // namespace

TEST_F(AccauntScreensTest, TheFirstRowIsChosenAndPlayTakesIt) {
  auto window = shown({"anna@example.com", "boris@example.com"});
  ASSERT_EQ(window->buttons().size(), 2u);
  EXPECT_EQ(window->currentId(), 0u);
  EXPECT_EQ(window->currentAccaunt(), "anna@example.com");
  EXPECT_EQ(alphas(*window), (std::vector<double>{1, 0.5}));
  for (std::size_t i = 0; i < 2; ++i) {
    // Casting to a reference throws if a row is of another type, so the test stops there instead
    // of reading through null.
    auto& row = dynamic_cast<ComboBoxButton&>(*window->buttons()[i]);
    EXPECT_EQ(row.text(), window->accaunts()[i]);
    EXPECT_EQ(row.measureWidth, 530);
    EXPECT_EQ(row.measureHeight, 66);
    EXPECT_EQ(row.fontSize, 22);
    EXPECT_FALSE(row.useFilter);
    // Rows are 66 high with a gap of 2, so the second begins at 68.
    EXPECT_EQ(row.y(), 68.0 * i);
    EXPECT_GT(row.label()->x(), 44);  // the name starts after the icon
    // The icon may stand at any index among the children, so all of them are looked through.
    bool icon = false;
    for (int c = 0; c < row.numChildren(); ++c)
      icon |= dynamic_cast<signin::NativAccauntIcon*>(row.getChildAt(c).get()) != nullptr;
    EXPECT_TRUE(icon);
  }
  tap(*window->playButton());
  EXPECT_EQ(chosen, std::vector<std::string>{"anna@example.com"});
  EXPECT_EQ(cancels, 0);
}

TEST_F(AccauntScreensTest, APressedRowIsTheOneSignedInWith) {
  auto window = shown({"anna@example.com", "boris@example.com", "vera@example.com"});
  tap(*window->buttons()[2]);
  EXPECT_EQ(window->currentAccaunt(), "vera@example.com");
  // Choosing the third row also dims the first, which was chosen at the start: one row is bright
  // at a time.
  EXPECT_EQ(alphas(*window), (std::vector<double>{0.5, 0.5, 1}));
  EXPECT_TRUE(chosen.empty());  // a row alone does nothing else
  // The selection moves again before Play is pressed, and Play takes the latest row, not the first
  // one pressed.
  tap(*window->buttons()[1]);
  tap(*window->playButton());
  EXPECT_EQ(chosen, std::vector<std::string>{"boris@example.com"});
}

TEST_F(AccauntScreensTest, OneAccountHasOneChosenRow) {
  auto window = shown({"anna@example.com"});
  ASSERT_EQ(window->buttons().size(), 1u);
  // With a single account the row is selected without a tap, so Play works at once.
  EXPECT_TRUE(window->buttons()[0]->selected());
  tap(*window->playButton());
  EXPECT_EQ(chosen, std::vector<std::string>{"anna@example.com"});
}

TEST_F(AccauntScreensTest, TheSocialButtonLeavesWithoutAnAccount) {
  auto window = shown({"anna@example.com", "boris@example.com"});
  EXPECT_TRUE(window->socialButton()->selected());
  EXPECT_DOUBLE_EQ(window->socialButton()->alpha(), 0.7);
  EXPECT_EQ(window->socialLabel()->text(), "Войти через:");
  // A row is chosen first to show that the social button ignores the selection and reports a
  // cancel alone.
  tap(*window->buttons()[1]);
  tap(*window->socialButton());
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(AccauntScreensTest, TheChooserStandsCentredOverItsBackground) {
  auto window = shown({"anna@example.com", "boris@example.com"});
  ASSERT_TRUE(window->background());
  EXPECT_EQ(window->getChildAt(0), window->background());  // below everything
  EXPECT_TRUE(window->background()->smoothing());
  // Centred and covering the screen: a 1224 x 500 picture on 1024 x 620
  // grows to 620 high.
  auto bounds = window->background()->getBounds(stage.get());
  EXPECT_NEAR(bounds.height, 620, 0.5);
  // The width keeps the proportions of the picture: 1224 * 620 / 500 = 1517.76, so it reaches past
  // the 1024 of the screen on both sides.
  EXPECT_NEAR(bounds.width, 1224 * 620 / 500.0, 0.5);
  EXPECT_NEAR(bounds.x + bounds.width / 2, 512, 1);
  EXPECT_EQ(bounds.y, 0);
  auto rows = window->itemsContainer()->getBounds(stage.get());
  auto play = window->playButton()->getBounds(stage.get());
  auto social = window->socialButton()->getBounds(stage.get());
  EXPECT_NEAR(rows.x + rows.width / 2, 512, 1);
  EXPECT_NEAR(window->playButton()->x(), window->itemsContainer()->x(), 0.01);  // left-aligned with the rows
  EXPECT_GT(play.y, rows.y + rows.height);
  EXPECT_GT(social.y, play.y + play.height);
  // The centre of the social button is compared with that of Play, taken from its x and fixed
  // width.
  EXPECT_NEAR(social.x + social.width / 2, window->playButton()->x() + PlayButton::WIDTH / 2, 1);
  // The block of rows, button and social button sits in the middle.
  EXPECT_NEAR((rows.y + social.y + social.height) / 2, 310, 1);
}

TEST_F(AccauntScreensTest, DisposeTakesTheChooserApart) {
  auto window = shown({"anna@example.com", "boris@example.com"});
  // Taken before dispose, because the window gives up its parts there and the test still has to
  // look at them afterwards.
  auto background = window->background();
  auto rows = window->buttons();
  window->dispose();
  // The pixels are released at once, even though the test still holds the background.
  EXPECT_TRUE(background->bitmapData()->disposed());
  EXPECT_FALSE(window->playButton());
  EXPECT_FALSE(window->itemsContainer());
  EXPECT_EQ(window->numChildren(), 0);
  // The rows let go of their looks.
  for (auto& row : rows) EXPECT_FALSE(static_cast<bool>(row->content()));
  // A second call finds the parts already gone and must do nothing.
  window->dispose();
}

TEST_F(AccauntScreensTest, TheAccountBarSpansTheScaledScreen) {
  stage->setSize(1920, 1080);
  // Sets a scale shared by the whole program, so the last line of the test resets it; otherwise
  // later tests would lay out for this screen.
  toolkit::ScaleSettings::init(1920, 1080, 320, "Android Linux");
  double scale = toolkit::ScaleSettings::scale();
  auto root = std::make_shared<platform::Sprite>();
  root->setScaleX(scale);
  root->setScaleY(scale);
  stage->addChild(root);
  auto bar = std::make_shared<AccauntView>("anna@example.com");
  int cancelled = 0;
  auto h = bar->listen(AccauntView::CANCEL, [&](platform::Event&) { ++cancelled; });
  root->addChild(bar);
  // The bar lies inside the scaled root, so its own width is the screen width divided by the
  // scale. After scaling it covers the full 1920.
  EXPECT_NEAR(bar->bar()->width(), 1920 / scale, 0.01);
  EXPECT_EQ(bar->bar()->height(), 65);
  EXPECT_EQ(bar->nameLabel()->text(), "anna@example.com");
  EXPECT_TRUE(bar->nameLabel()->defaultTextFormat().bold.value_or(false));
  EXPECT_EQ(bar->nameLabel()->defaultTextFormat().size, 18);
  EXPECT_LT(bar->icon()->x(), bar->nameLabel()->x());
  // The right edge of the button stays 14 units from the end of the bar, again measured before
  // scaling.
  EXPECT_NEAR(bar->socialButton()->x() + bar->socialButton()->width(), 1920 / scale - 14, 1);
  EXPECT_EQ(bar->socialButton()->alpha(), 0.5);  // not selected
  EXPECT_FALSE(bar->filterList().empty());       // the shadow under it
  tap(*bar->socialButton());
  EXPECT_EQ(cancelled, 1);
  bar->dispose();
  EXPECT_TRUE(bar->filterList().empty());
  EXPECT_EQ(bar->numChildren(), 0);
  toolkit::ScaleSettings::resetForTesting();
}

TEST_F(AccauntScreensTest, ThePlayButtonsFaceLivesWhileItIsOnTheScreen) {
  auto button = std::make_shared<PlayButton>();
  // The face is not made with the button but when it comes onto the stage.
  EXPECT_FALSE(button->face());
  stage->addChild(button);
  ASSERT_TRUE(button->face());
  EXPECT_EQ(button->label()->text(), "ИГРАТЬ");
  EXPECT_EQ(button->label()->scaleY(), 1.25);
  auto bounds = button->face()->graphics().bounds();
  // The body is 529 by 66; the tolerance leaves room for the outline, which widens the bounds a
  // little.
  EXPECT_NEAR(bounds.width, 529, 2.1);  // with its outline
  EXPECT_NEAR(bounds.height, 66, 2.1);
  // Held here so that it can still be asked, after the face is gone, whether its pixels were
  // released.
  auto tile = button->face()->graphics().items().at(0).fill.bitmap;
  ASSERT_TRUE(tile);
  // The tile is 64 units wide and drawn with DENSITY pixels for each unit.
  EXPECT_EQ(tile->width(), 64 * signin::AccauntPictures::DENSITY);

  button->setEnabled(false);
  ASSERT_EQ(button->filterList().size(), 1u);
  EXPECT_EQ(dynamic_cast<platform::ColorMatrixFilter&>(*button->filterList()[0]).matrix,
            toolkit::ColorStyles::GrayScale->matrix);
  int clicks = 0;
  auto h = button->listen(platform::MouseEvent::CLICK, [&](platform::Event&) { ++clicks; });
  tap(*button);
  // Disabling turns the button grey but does not hold back the click: the listener is still
  // called.
  EXPECT_EQ(clicks, 1);
  button->setEnabled(true);
  EXPECT_TRUE(button->filterList().empty());

  stage->removeChild(button);
  // Leaving the stage drops the face and disposes its tile, so a button that is off the screen
  // keeps no bitmap for it.
  EXPECT_FALSE(button->face());
  EXPECT_TRUE(tile->disposed());
}
