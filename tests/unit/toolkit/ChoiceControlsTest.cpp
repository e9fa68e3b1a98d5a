// Radio groups, the combo box and the tick box, pressed through the stage.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/Stage.h"
#include "support/TestSupport.h"
#include "toolkit/controls/radiobuttons/ComboBox.h"
#include "toolkit/controls/radiobuttons/ComboBoxButton.h"
#include "toolkit/controls/radiobuttons/RadioButtonGroup.h"
#include "toolkit/controls/radiobuttons/WhiteCheckBox.h"
#include "toolkit/styles/ColorStyles.h"

using namespace vorn::platform;
using vorn::toolkit::ColorStyles;
using vorn::toolkit::ComboBox;
using vorn::toolkit::ComboBoxButton;
using vorn::toolkit::RadioButton;
using vorn::toolkit::RadioButtonGroup;
using vorn::toolkit::WhiteCheckBox;

namespace {

// A 100 x 30 bar that counts how often its look is redrawn.
class Bar : public RadioButton {
 public:
  using RadioButton::RadioButton;
  int looks = 0;

 protected:
  std::shared_ptr<DisplayObject> create() override {
    auto s = std::make_shared<Sprite>();
    s->graphics().beginFill(0x446688);
    s->graphics().drawRect(0, 0, 100, 30);
    return s;
  }
  void drawSelect() override {
    ++looks;
    RadioButton::drawSelect();
  }
  void drawUnselect() override {
    ++looks;
    RadioButton::drawUnselect();
  }
};

// Bars one above the other, 40 units apart.
class Bars : public RadioButtonGroup {
 public:
  using RadioButtonGroup::RadioButtonGroup;

 protected:
  std::shared_ptr<RadioButton> createButton(std::uint32_t i) override {
    auto b = std::make_shared<Bar>(i);
    b->setY(40.0 * i);
    return b;
  }
};

class ChoiceControlsTest : public vorn::test::LoopTest {
 protected:
  void press(double x, double y) {
    stage->pointerDown(x, y);
    stage->pointerUp(x, y);
  }
  static std::uint32_t fillOf(const DisplayObject& row) {
    auto* content = dynamic_cast<const Sprite*>(dynamic_cast<const RadioButton&>(row).content().get());
    return content->graphics().items().at(0).fill.color;
  }
  static bool greyed(const RadioButton& row) {
    const auto& f = row.content()->filterList();
    return f.size() == 1 && dynamic_cast<ColorMatrixFilter*>(f[0].get()) &&
           dynamic_cast<ColorMatrixFilter&>(*f[0]).matrix == ColorStyles::LIGHT_GRAY_SCALE->matrix;
  }

  std::shared_ptr<Stage> stage = std::make_shared<Stage>(400, 300);
};

}  // namespace

TEST_F(ChoiceControlsTest, GroupChoiceByPressAndByCode) {
  auto group = RadioButtonGroup::create<Bars>(4);
  stage->addChild(group);
  int changes = 0;
  auto h = group->listen(Event::CHANGE, [&](Event& e) {
    EXPECT_FALSE(e.bubbles());
    ++changes;
  });
  ASSERT_EQ(group->buttons().size(), 4u);
  EXPECT_EQ(group->currentId(), 4294967295u);
  for (auto& b : group->buttons()) {
    EXPECT_FALSE(b->selected());
    EXPECT_EQ(b->alpha(), 1);  // no look chosen until the first choice
    EXPECT_EQ(b->parent(), group->itemsContainer().get());
  }

  press(50, 95);  // the third bar
  EXPECT_EQ(group->currentId(), 2u);
  EXPECT_EQ(changes, 1);
  std::vector<double> alphas;
  for (auto& b : group->buttons()) alphas.push_back(b->alpha());
  EXPECT_EQ(alphas, (std::vector<double>{0.5, 0.5, 1, 0.5}));

  // The chosen bar again: it selects itself anew, the group stays quiet.
  auto& third = dynamic_cast<Bar&>(*group->buttons()[2]);
  int selects = 0;
  auto s = third.listen(RadioButton::SELECT, [&](Event&) { ++selects; });
  int looks = third.looks;
  press(50, 95);
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(third.looks, looks + 1);
  EXPECT_EQ(changes, 1);

  // Writing the current choice again does not redraw anything.
  group->setCurrentId(2);
  EXPECT_EQ(third.looks, looks + 1);
  EXPECT_EQ(changes, 1);

  // Past the last index: nothing chosen.
  group->setCurrentId(9);
  EXPECT_EQ(changes, 2);
  for (auto& b : group->buttons()) EXPECT_FALSE(b->selected());
}

TEST_F(ChoiceControlsTest, RandomChoiceIsEvenAndLogged) {
  auto group = RadioButtonGroup::create<Bars>(4);
  struct Case {
    double r;
    std::uint32_t id;
  };
  for (Case c : {Case{0, 0}, Case{0.2499, 0}, Case{0.25, 1}, Case{0.74, 2}, Case{0.999999, 3}}) {
    group->setRandomSource([&] { return c.r; });
    group->selectRandom();
    EXPECT_EQ(group->currentId(), c.id) << c.r;
  }
  EXPECT_TRUE(console.contains("RadioButtonGroup.selectRandom() [object Bars] 1"));

  // The system's source: every button comes up, none beyond them.
  group->setRandomSource(nullptr);
  std::vector<int> seen(5, 0);
  for (int i = 0; i < 400; ++i) {
    group->selectRandom();
    ++seen[std::min<std::uint32_t>(group->currentId(), 4)];
  }
  for (int id = 0; id < 4; ++id) EXPECT_GT(seen[id], 50) << id;
  EXPECT_EQ(seen[4], 0);
}

TEST_F(ChoiceControlsTest, BaseGroupAndDispose) {
  try {
    RadioButtonGroup::create(3);
    ADD_FAILURE() << "a group without createButton was built";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Method RadioButtonGroup.createButton must be overriden");
  }

  auto group = RadioButtonGroup::create<Bars>(2);
  stage->addChild(group);
  auto first = group->buttons()[0];
  group->dispose();
  EXPECT_EQ(group->itemsContainer(), nullptr);
  EXPECT_EQ(group->numChildren(), 0);
  EXPECT_EQ(first->parent(), nullptr);
  EXPECT_EQ(first->content(), nullptr);
  group->dispose();  // a second call does nothing
  // A disposed button no longer listens for presses.
  stage->addChild(first);
  press(50, 15);
  EXPECT_FALSE(first->selected());
}

TEST_F(ChoiceControlsTest, ComboBoxOverThreeTexts) {
  auto combo = ComboBox::create({"Alpha", "Beta", "Charlie"});
  combo->setX(10);
  combo->setY(10);
  stage->addChild(combo);
  const auto& rows = combo->buttons();
  ASSERT_EQ(rows.size(), 3u);
  std::vector<double> ys;
  for (auto& r : rows) ys.push_back(r->y());
  EXPECT_EQ(ys, (std::vector<double>{0, 40, 80}));
  EXPECT_EQ(fillOf(*rows[0]), 0x111111u);
  EXPECT_EQ(fillOf(*rows[1]), 0x000000u);
  EXPECT_EQ(fillOf(*rows[2]), 0x111111u);
  auto& second = dynamic_cast<ComboBoxButton&>(*rows[1]);
  EXPECT_EQ(second.label()->text(), "Beta");
  EXPECT_EQ(second.label()->x(), 3);
  EXPECT_EQ(second.label()->y(), 9.5);

  // The closed box: grey, 139 x 40, empty until a choice, under the list.
  EXPECT_FALSE(combo->isOpen());
  EXPECT_EQ(combo->getChildIndex(combo->selectBox().get()), 0);
  EXPECT_EQ(combo->selectBox()->graphics().bounds(), (Rectangle{0, 0, 139, 40}));
  EXPECT_EQ(combo->selectBox()->graphics().items().at(0).fill.color, 0x888888u);
  EXPECT_EQ(combo->selectLabel()->text(), "");
  EXPECT_EQ(combo->selectLabel()->x(), 3);
  EXPECT_EQ(combo->selectLabel()->y(), 9);

  // A press opens it; the release over the list that now covers the box
  // is no click, so it stays open.
  press(50, 30);
  EXPECT_TRUE(combo->isOpen());

  // A press on the second row chooses it at once; its click closes the list.
  stage->pointerDown(50, 70);
  EXPECT_EQ(combo->currentId(), 1u);
  EXPECT_EQ(combo->selectLabel()->text(), "Beta");
  EXPECT_TRUE(greyed(*rows[0]));
  EXPECT_FALSE(greyed(*rows[1]));
  EXPECT_TRUE(greyed(*rows[2]));
  EXPECT_TRUE(combo->isOpen());
  stage->pointerUp(50, 70);
  EXPECT_FALSE(combo->isOpen());

  // Disposed, it no longer opens.
  combo->dispose();
  press(50, 30);
  EXPECT_EQ(combo->itemsContainer(), nullptr);
  EXPECT_EQ(combo->selectLabel()->text(), "Beta");
}

TEST_F(ChoiceControlsTest, ComboBoxSettingsAreReadWhileItIsMade) {
  // A subclass may set them in its constructor; later changes stay away.
  struct Wide : ComboBox {
    explicit Wide(std::vector<std::string> labels) : ComboBox(std::move(labels)) {
      measureWidth = 200;
      unselectedText = "Choose";
      padY = 2;
    }
  };
  auto combo = RadioButtonGroup::create<Wide>(std::vector<std::string>{"A", "B"});
  EXPECT_EQ(combo->selectBox()->graphics().bounds(), (Rectangle{0, 0, 200, 40}));
  EXPECT_EQ(combo->selectLabel()->text(), "Choose");
  EXPECT_EQ(combo->buttons()[1]->y(), 42);  // the rows keep their own 40 and use padY
  combo->measureWidth = 300;
  combo->setCurrentId(0);
  EXPECT_EQ(combo->selectBox()->graphics().bounds(), (Rectangle{0, 0, 200, 40}));
  combo->setCurrentId(5);
  EXPECT_EQ(combo->selectLabel()->text(), "Choose");
}

TEST_F(ChoiceControlsTest, TickBoxTogglesAndSelectsOnlyWhenTicked) {
  auto holder = std::make_shared<Sprite>();
  auto box = std::make_shared<WhiteCheckBox>(7);
  box->setX(100);
  box->setY(100);
  holder->addChild(box);
  stage->addChild(holder);
  EXPECT_EQ(box->id(), 7u);

  // Both pictures until the first choice, the empty one on top.
  auto ticked = box->selectedBitmap();
  auto empty = box->unselectedBitmap();
  EXPECT_TRUE(ticked->visible() && empty->visible());
  EXPECT_GT(box->getChildIndex(empty.get()), box->getChildIndex(ticked.get()));
  EXPECT_EQ(ticked->getBounds(box.get()), (Rectangle{0, 0, 15, 15}));

  int onBox = 0, onHolder = 0;
  auto a = box->listen(RadioButton::SELECT, [&](Event&) { ++onBox; });
  auto b = holder->listen(RadioButton::SELECT, [&](Event&) { ++onHolder; });
  press(93, 93);  // in the widened margin, outside the pictures
  EXPECT_TRUE(box->selected());
  EXPECT_TRUE(ticked->visible());
  EXPECT_FALSE(empty->visible());
  press(107, 107);
  EXPECT_FALSE(box->selected());
  EXPECT_FALSE(ticked->visible());
  EXPECT_TRUE(empty->visible());
  EXPECT_EQ(onBox, 1);
  EXPECT_EQ(onHolder, 0);  // not bubbling
  press(130, 130);  // beyond the margin
  EXPECT_FALSE(box->selected());

  box->dispose();
  EXPECT_EQ(ticked->parent(), nullptr);
  EXPECT_EQ(empty->parent(), nullptr);
  EXPECT_TRUE(ticked->bitmapData()->disposed());
  EXPECT_TRUE(empty->bitmapData()->disposed());
  press(107, 107);
  EXPECT_FALSE(box->selected());
}
