#include <gtest/gtest.h>

#include "platform/display/MouseEvent.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"
#include "core/Tracer.h"
#include "core/views/TracerPanelView.h"
#include "support/TestSupport.h"
#include "unit/render/TestFonts.h"

using namespace vorn::platform;
using vorn::core::Tracer;
using vorn::core::TracerPanelView;

namespace {

class TracerPanel : public vorn::test::LoopTest {
 protected:
  TracerPanel() {
    Tracer::resetForTesting();
    stage->setFullScreenSize(1920, 1080);
    root->setScaleX(2);
    root->setScaleY(2);
    stage->addChild(root);
    root->addChild(main);
  }
  ~TracerPanel() override { Tracer::resetForTesting(); }
  std::shared_ptr<Stage> stage = std::make_shared<Stage>(1920, 1080);
  std::shared_ptr<Sprite> root = std::make_shared<Sprite>();
  std::shared_ptr<Sprite> main = std::make_shared<Sprite>();
};

}  // namespace

TEST_F(TracerPanel, BuildsTheElementsAtTheScreenSizeInRootUnits) {
  auto view = TracerPanelView::create(main);
  view->toTop();
  // W = 1920 / 2 = 960, H = 1080 / 2 = 540.
  auto tf = view->textField();
  EXPECT_EQ(tf->boxWidth(), 910);
  EXPECT_EQ(tf->boxHeight(), 490);
  EXPECT_EQ(tf->y(), 45);
  EXPECT_TRUE(tf->multiline());
  EXPECT_TRUE(tf->wordWrap());
  EXPECT_EQ(tf->textColor(), 0xFFFFFFu);
  auto back = view->backdrop();
  EXPECT_EQ(back->getBounds(back.get()), (Rectangle{0, 0, 910, 490}));
  EXPECT_EQ(back->y(), 45);
  ASSERT_EQ(back->graphics().items().size(), 1u);
  EXPECT_EQ(back->graphics().items()[0].fill.color, 0x000000u);
  EXPECT_DOUBLE_EQ(back->graphics().items()[0].fill.alpha, 0.7);
  auto btn = view->button();
  EXPECT_EQ(btn->getBounds(btn.get()), (Rectangle{0, 0, 80, 20}));
  EXPECT_EQ(btn->graphics().items()[0].fill.color, 0xFF0000u);
  EXPECT_DOUBLE_EQ(btn->graphics().items()[0].fill.alpha, 0.5);
  EXPECT_EQ(btn->x(), 960 / 2 - 40);
  EXPECT_EQ(btn->y(), 2);
  // Backdrop, text, button on top, in this order.
  ASSERT_EQ(main->numChildren(), 3);
  EXPECT_EQ(main->getChildAt(0), back);
  EXPECT_EQ(main->getChildAt(1), tf);
  EXPECT_EQ(main->getChildAt(2), btn);
}

TEST_F(TracerPanel, InitOnceLinesAndToTopAndTheToggleButton) {
  Tracer::add("before");  // no panel yet
  Tracer::init(main);
  auto other = std::make_shared<Sprite>();
  Tracer::init(other);  // a second init changes nothing
  EXPECT_EQ(other->numChildren(), 0);
  ASSERT_EQ(main->numChildren(), 3);
  auto tf = std::dynamic_pointer_cast<TextField>(main->getChildAt(1));
  ASSERT_TRUE(tf);
  Tracer::add("users", std::vector<std::string>{"a", "b"});
  EXPECT_EQ(tf->text(), "users a,b \n");

  main->addChild(std::make_shared<Sprite>());  // something covers the panel
  Tracer::toTop();
  EXPECT_EQ(main->getChildAt(main->numChildren() - 2), tf);

  auto btn = main->getChildAt(main->numChildren() - 1);
  auto back = main->getChildAt(main->numChildren() - 3);
  Point p = btn->localToGlobal({40, 10});
  stage->pointerDown(p.x, p.y);
  stage->pointerUp(p.x, p.y);
  EXPECT_FALSE(tf->visible());
  EXPECT_FALSE(back->visible());
  stage->pointerDown(p.x, p.y);
  stage->pointerUp(p.x, p.y);
  EXPECT_TRUE(tf->visible());
  EXPECT_TRUE(back->visible());
}

TEST_F(TracerPanel, KeepsTheNewestLinesInView) {
  auto view = TracerPanelView::create(main);
  for (int i = 0; i < TracerPanelView::MAX_LINES + 20; ++i) view->append("line " + std::to_string(i) + " \n");
  std::string text = view->textField()->text();
  EXPECT_EQ(text.rfind("line 20 \n", 0), 0u);
  EXPECT_NE(text.find("line " + std::to_string(TracerPanelView::MAX_LINES + 19) + " \n"), std::string::npos);
  EXPECT_EQ(view->textField()->scrollV(), view->textField()->maxScrollV());
}
