// What the launcher calls a screen: class names, the first visible object of
// a name, the screen's signature and the pictures written at its changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DisplayQuery.h"
#include "ScreenRecorder.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "support/TestSupport.h"

using namespace vorn;
using platform::Sprite;

namespace {

namespace screens {
class MaintanceScreen : public platform::Sprite {};
template <class T>
class Holder : public platform::Sprite {};
}  // namespace screens

class Screen : public test::LoopTest {
 protected:
  std::shared_ptr<platform::Stage> stage = std::make_shared<platform::Stage>(200, 100);

  // entry > controller > main container, as the launcher builds its tree.
  std::shared_ptr<Sprite> mainContainer() {
    auto entry = std::make_shared<Sprite>();
    auto controller = std::make_shared<Sprite>();
    auto main = std::make_shared<Sprite>();
    main->setName("main");
    entry->addChild(std::make_shared<platform::Shape>());  // the splash
    entry->addChild(controller);
    controller->addChild(main);
    stage->addChild(entry);
    return main;
  }
};

}  // namespace

TEST_F(Screen, ClassNamesHaveNoNamespaceOrTemplateArguments) {
  EXPECT_EQ(launcher::classNameOf(screens::MaintanceScreen()), "MaintanceScreen");
  EXPECT_EQ(launcher::classNameOf(screens::Holder<int>()), "Holder");
  EXPECT_EQ(launcher::classNameOf(*stage), "Stage");
  // Through a base reference the object's own class counts.
  std::shared_ptr<platform::DisplayObject> o = std::make_shared<screens::MaintanceScreen>();
  EXPECT_EQ(launcher::classNameOf(*o), "MaintanceScreen");
}

TEST_F(Screen, FindVisibleSkipsHiddenBranchesAndTakesTheFirstInDrawingOrder) {
  auto hiddenParent = std::make_shared<Sprite>();
  hiddenParent->setVisible(false);
  auto inHidden = std::make_shared<screens::MaintanceScreen>();
  hiddenParent->addChild(inHidden);
  stage->addChild(hiddenParent);
  EXPECT_EQ(launcher::findVisible(*stage, "MaintanceScreen"), nullptr);

  auto first = std::make_shared<Sprite>();
  first->setName("MaintanceScreen");  // a name counts like a class name
  auto second = std::make_shared<screens::MaintanceScreen>();
  stage->addChild(first);
  stage->addChild(second);
  EXPECT_EQ(launcher::findVisible(*stage, "MaintanceScreen"), first);
  first->setVisible(false);
  EXPECT_EQ(launcher::findVisible(*stage, "MaintanceScreen"), second);
  EXPECT_FALSE(launcher::visibleOnScreen(*inHidden));
  EXPECT_TRUE(launcher::visibleOnScreen(*second));
}

TEST_F(Screen, TheSignatureSeesScreensButNotTheirInsides) {
  auto main = mainContainer();
  std::string empty = launcher::screenSignature(*stage);
  EXPECT_EQ(empty, "1 Sprite\n2 Shape\n2 Sprite\n3 Sprite#main\n");
  auto screen = std::make_shared<screens::MaintanceScreen>();
  main->addChild(screen);
  std::string shown = launcher::screenSignature(*stage);
  EXPECT_EQ(shown, empty + "4 MaintanceScreen\n");
  // Inside a screen: the same screen.
  screen->addChild(std::make_shared<platform::Shape>());
  screen->setX(30);
  EXPECT_EQ(launcher::screenSignature(*stage), shown);
  // Hiding the splash is a change.
  stage->getChildAt(0)->asContainer()->getChildAt(0)->setVisible(false);
  EXPECT_EQ(launcher::screenSignature(*stage), "1 Sprite\n2 Sprite\n3 Sprite#main\n4 MaintanceScreen\n");
}

TEST_F(Screen, RecorderWritesOnePicturePerSettledChange) {
  test::TempDir dir;
  std::vector<std::string> written;
  std::vector<std::string> errors;
  launcher::ScreenRecorder recorder(
      loop, *stage, dir.path(),
      [&](const std::filesystem::path& p) {
        if (written.size() == 3) throw std::runtime_error("disk full");
        written.push_back(p.filename().string());
      },
      [&](const std::string& e) { errors.push_back(e); });

  loop.stepFrames(3);
  EXPECT_TRUE(written.empty());  // nothing on the stage is no screen

  auto main = mainContainer();
  loop.stepFrame();
  EXPECT_TRUE(written.empty());  // not settled yet
  loop.stepFrame();
  EXPECT_EQ(written, (std::vector<std::string>{"screen-001.png"}));
  loop.stepFrames(5);
  EXPECT_EQ(written.size(), 1u);

  // A view added and replaced within one frame gives one picture.
  auto a = std::make_shared<Sprite>();
  main->addChild(a);
  loop.stepFrame();
  main->removeChild(a);
  main->addChild(std::make_shared<screens::MaintanceScreen>());
  loop.stepFrames(4);
  EXPECT_EQ(written, (std::vector<std::string>{"screen-001.png", "screen-002.png"}));

  // Back to an earlier screen is a change as well.
  main->removeChildren();
  loop.stepFrames(2);
  EXPECT_EQ(written.size(), 3u);

  main->addChild(std::make_shared<Sprite>());
  loop.stepFrames(2);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("screen-004.png: disk full"), std::string::npos);
  main->removeChildren();
  loop.stepFrames(3);
  EXPECT_EQ(written.size(), 3u);  // recording stopped
  EXPECT_EQ(recorder.written(), 3);
}
