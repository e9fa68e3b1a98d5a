// The font module as the start-up loads it: "opensans.swf" from the library
// folder, into the launcher's class space.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/display/Stage.h"
#include "platform/modules/ClassSpace.h"
#include "platform/text/FontRegistry.h"
#include "platform/render/Frame.h"
#include "platform/render/Renderer.h"
#include "support/TestSupport.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

using namespace vorn;
using platform::ClassSpace;
using platform::FontRegistry;

namespace {

const std::string kModule = std::string(VORN_MODULE_DIR) + "/opensans.swf";

int litPixels(const platform::TextFormat& format, const std::string& text) {
  auto stage = std::make_shared<platform::Stage>(300, 60);
  stage->setColor(0x000000);
  auto label = toolkit::LabelHelper::createLabel(format);
  label->setAutoSize("left");
  label->setText(text);
  stage->addChild(label);
  platform::Frame frame;
  platform::Renderer().render(*stage, frame);
  int lit = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      if (((frame.pixel(x, y) >> 8) & 255) > 128) ++lit;
  return lit;
}

class FontModuleTest : public test::LoopTest {};

}  // namespace

TEST_F(FontModuleTest, LoadingRegistersTheThreeFamilies) {
  ASSERT_TRUE(std::filesystem::exists(kModule)) << kModule;
  FontRegistry::instance().resetForTesting();
  auto r = ClassSpace::instance().loadModuleFile(kModule);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(ClassSpace::instance().isDefined("OpenSans"));
  if (r.alreadyLoaded) {
    // Loaded by an earlier test in this process: creating the main class
    // registers the faces again, as it does after a reset of the registry.
    ASSERT_NE(ClassSpace::instance().create("OpenSans"), nullptr);
  }
  auto& reg = FontRegistry::instance();
  for (const char* family : {"Open Sans", "Open Sans Light", "Open Sans Extrabold"})
    EXPECT_TRUE(reg.hasFamily(family)) << family;
  const auto* regular = reg.find("Open Sans", false, false);
  const auto* bold = reg.find("Open Sans", true, false);
  ASSERT_NE(regular, nullptr);
  ASSERT_NE(bold, nullptr);
  EXPECT_NE(regular, bold);

  // Labels draw in every family; bold and extra bold cover more pixels.
  int light = litPixels(toolkit::FontStyles::getDynamicOpenSans(24, 0xFFFFFF, toolkit::FontStyles::LIGHT), "Загрузка");
  int normal = litPixels(toolkit::FontStyles::getDynamicOpenSans(24, 0xFFFFFF, false), "Загрузка");
  int heavy = litPixels(toolkit::FontStyles::getDynamicOpenSans(24, 0xFFFFFF, toolkit::FontStyles::EXTRABOLD),
                        "Загрузка");
  EXPECT_GT(light, 50);
  EXPECT_GT(normal, light);
  EXPECT_GT(heavy, normal);

  // A second load of the same file does not run the module again.
  auto again = ClassSpace::instance().loadModuleFile(kModule);
  EXPECT_TRUE(again.ok);
  EXPECT_TRUE(again.alreadyLoaded);
}

TEST_F(FontModuleTest, CreatingTheMainClassRegistersAfterAReset) {
  auto r = ClassSpace::instance().loadModuleFile(kModule);
  ASSERT_TRUE(r.ok) << r.error;
  FontRegistry::instance().resetForTesting();
  EXPECT_FALSE(FontRegistry::instance().hasFamily("Open Sans"));
  ASSERT_NE(ClassSpace::instance().create("OpenSans"), nullptr);
  EXPECT_TRUE(FontRegistry::instance().hasFamily("Open Sans Light"));
  EXPECT_GT(litPixels(toolkit::FontStyles::OPENSANS_TEXT, "VornZone"), 20);
}
