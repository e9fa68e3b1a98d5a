// controls-sample: the toolkit's input controls as the character creation
// form shows them, rendered headless to PNG files: the nickname input
// unfocused (placeholder) and focused (typed text, caret, brightened box),
// the server combo box open over three rows, a radio group and the rules
// tick box ticked and unticked. Taps and typing go in through the stage and
// the real loop runs the frames in between, so each picture shows what a
// player would see at that moment.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ToolCommand.h"
#include "screens/FontModule.h"
#include "locale/l10n.h"
#include "platform/desktop/window/HeadlessPresenter.h"
#include "platform/desktop/UvLoop.h"
#include "platform/display/Matrix.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/log/DebugConsole.h"
#include "platform/modules/ClassSpace.h"
#include "toolkit/ScaleSettings.h"
#include "toolkit/controls/radiobuttons/ComboBox.h"
#include "toolkit/controls/radiobuttons/RadioButtonGroup.h"
#include "toolkit/controls/radiobuttons/WhiteCheckBox.h"
#include "toolkit/skins/VornTextInput.h"
#include "toolkit/styles/ColorStyles.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"
#include "toolkit/utils/DrawUtils.h"

namespace {

using namespace vorn;
namespace fs = std::filesystem;

// A choice of the sample's radio group: a framed tile with a round mark
// that fills when chosen; unchosen tiles fade as every radio button does.
class RankButton : public toolkit::RadioButton {
 public:
  static constexpr int kWidth = 150;
  static constexpr int kHeight = 40;

  RankButton(std::uint32_t id, std::string text) : RadioButton(id), text_(std::move(text)) {}

 protected:
  std::shared_ptr<platform::DisplayObject> create() override {
    auto tile = std::make_shared<platform::Sprite>();
    tile->addChild(toolkit::DrawUtils::drawBulgedInRectWithBorder(kWidth, kHeight, 0x171717, 1, 0xBE8E54, 0.6));
    auto ring = std::make_shared<platform::Shape>();
    ring->graphics().lineStyle(1.5, 0xFBF1CE, 0.9);
    ring->graphics().drawCircle(20, kHeight / 2.0, 7);
    tile->addChild(ring);
    dot_ = std::make_shared<platform::Shape>();
    dot_->graphics().beginFill(0xFFA52E);
    dot_->graphics().drawCircle(20, kHeight / 2.0, 4);
    dot_->graphics().endFill();
    dot_->setFilters({toolkit::ColorStyles::GoldenGlow});
    dot_->setVisible(false);
    tile->addChild(dot_);
    auto label = toolkit::LabelHelper::createLabel(
        toolkit::FontStyles::getDynamicOpenSans(14, 0xFFFFFF, toolkit::FontStyles::BOLD));
    label->setAutoSize("left");
    label->setText(text_);
    label->setX(36);
    label->setY((kHeight - 14 * 1.5) / 2);
    label->setFilters(toolkit::ColorStyles::TEXT_BLACK_SHADOW);
    tile->addChild(label);
    return tile;
  }
  void drawSelect() override {
    RadioButton::drawSelect();
    if (dot_) dot_->setVisible(true);
  }
  void drawUnselect() override {
    RadioButton::drawUnselect();
    if (dot_) dot_->setVisible(false);
  }

 private:
  std::string text_;
  std::shared_ptr<platform::Shape> dot_;
};

class RankGroup : public toolkit::RadioButtonGroup {
 public:
  explicit RankGroup(std::vector<std::string> texts)
      : RadioButtonGroup(static_cast<std::uint32_t>(texts.size())), texts_(std::move(texts)) {}

 protected:
  std::shared_ptr<toolkit::RadioButton> createButton(std::uint32_t i) override {
    auto b = std::make_shared<RankButton>(i, texts_[i]);
    b->setX((RankButton::kWidth + 10.0) * i);
    return b;
  }

 private:
  std::vector<std::string> texts_;
};

// One picture: a stage of the scene's size on the phone's scale, a panel
// behind the controls, input through the stage, the loop run between steps.
class Scene {
 public:
  Scene(platform::desktop::UvLoop& loop, double w, double h, double scale)
      : loop_(loop), scale_(scale), stage_(std::make_shared<platform::Stage>(int(w * scale + 0.5), int(h * scale + 0.5))) {
    stage_->setColor(0x0E0D0C);
    presenter_ = std::make_unique<platform::desktop::HeadlessPresenter>(stage_);
    root_ = std::make_shared<platform::Sprite>();
    root_->setScaleX(scale);
    root_->setScaleY(scale);
    stage_->addChild(root_);
    // The creation form's panel: a dark warm gradient with a faint light
    // line along its top.
    auto panel = std::make_shared<platform::Shape>();
    platform::Matrix box;
    box.createGradientBox(w, h, 3.14159265358979 / 2);
    panel->graphics().beginGradientFill("linear", {0x36312A, 0x1C1915}, {1, 1}, {0, 255}, box);
    panel->graphics().drawRect(0, 0, w, h);
    panel->graphics().endFill();
    panel->graphics().beginFill(0xFFFFFF, 0.08);
    panel->graphics().drawRect(0, 0, w, 1);
    panel->graphics().endFill();
    root_->addChild(panel);
  }

  platform::Sprite& root() { return *root_; }
  platform::Stage& stage() { return *stage_; }

  void caption(const std::string& text, double x, double y) {
    auto label = toolkit::LabelHelper::createLabel(
        toolkit::FontStyles::getDynamicOpenSans(13, 0xFBF1CE, toolkit::FontStyles::BOLD));
    label->setAutoSize("left");
    label->setText(text);
    label->setX(x);
    label->setY(y);
    label->setFilters(toolkit::ColorStyles::TEXT_BLACK_SHADOW);
    root_->addChild(label);
  }

  // A tap at a point given in design units.
  void tap(double x, double y) {
    stage_->pointerDown(x * scale_, y * scale_);
    settle();
    stage_->pointerUp(x * scale_, y * scale_);
    settle();
  }

  // Lets a few frames pass on the real loop (the state steps run on them).
  void settle() {
    loop_.scheduleTimer(50, [this] { loop_.stop(); });
    loop_.run();
  }

  void write(const fs::path& file) {
    settle();
    presenter_->writePng(file.string());
    std::printf("wrote %s (%d x %d)\n", file.string().c_str(), stage_->stageWidth(), stage_->stageHeight());
  }

 private:
  platform::desktop::UvLoop& loop_;
  double scale_;
  std::shared_ptr<platform::Stage> stage_;
  std::unique_ptr<platform::desktop::HeadlessPresenter> presenter_;
  std::shared_ptr<platform::Sprite> root_;
};

void textInput(platform::desktop::UvLoop& loop, double scale, bool focused, const fs::path& out) {
  Scene scene(loop, 400, 96, scale);
  scene.caption(l10n("creator_you_callsign"), 22, 12);
  auto input = std::make_shared<toolkit::VornTextInput>();
  input->setWidth(356);
  input->setHeight(40);
  input->setMaxChars(12);
  input->setPlaceholder(l10n("nick_enter"));
  input->setX(22);
  input->setY(38);
  scene.root().addChild(input);
  scene.settle();
  if (focused) {
    scene.tap(22 + 60, 38 + 20);
    scene.stage().textInput("Strelok_77");
  }
  scene.write(out);
}

void comboOpen(platform::desktop::UvLoop& loop, double scale, const fs::path& out) {
  Scene scene(loop, 200, 160, scale);
  auto combo = toolkit::ComboBox::create({l10n("server_1"), l10n("server_2"), l10n("server_3")});
  combo->setX(30);
  combo->setY(20);
  scene.root().addChild(combo);
  scene.settle();
  // Open, choose the second server (the list closes), open again.
  scene.tap(30 + 60, 20 + 20);
  scene.tap(30 + 60, 20 + 60);
  scene.tap(30 + 60, 20 + 20);
  if (!combo->isOpen() || combo->currentId() != 1) throw std::logic_error("the combo box did not open on its choice");
  scene.write(out);
}

void radioGroup(platform::desktop::UvLoop& loop, double scale, const fs::path& out) {
  Scene scene(loop, 514, 80, scale);
  auto group = toolkit::RadioButtonGroup::create<RankGroup>(
      std::vector<std::string>{l10n("Рядовой"), l10n("Сержант"), l10n("Лейтенант")});
  group->setX(22);
  group->setY(20);
  scene.root().addChild(group);
  scene.tap(22 + 160 + 75, 20 + 20);  // the second tile
  scene.write(out);
}

void tickBox(platform::desktop::UvLoop& loop, double scale, bool ticked, const fs::path& out) {
  auto rules = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(12, 0xFFFFFF));
  rules->setAutoSize("left");
  rules->setHtmlText(l10n("creator_confirm_1", "https://vornzone.example"));
  rules->setX(46);
  rules->setY(19);
  Scene scene(loop, 46 + rules->width() + 22, 56, scale);
  auto box = std::make_shared<toolkit::WhiteCheckBox>();
  box->setX(22);
  box->setY(20);
  scene.root().addChild(box);
  scene.root().addChild(rules);
  // From the first state (both pictures) to the one asked for, by taps.
  scene.tap(22 + 7.5, 20 + 7.5);
  if (!ticked) scene.tap(22 + 7.5, 20 + 7.5);
  if (box->selected() != ticked) throw std::logic_error("the tick box did not follow the taps");
  scene.write(out);
}

int run(const std::vector<std::string>& argv) {
  std::string out, widthText = "1920", heightText = "1080", dpiText = "320", fontModule = tool::defaultFontModule();
  bool verbose = false;
  cli::OptionParser()
      .value("--out", out)
      .value("--width", widthText)
      .value("--height", heightText)
      .value("--dpi", dpiText)
      .value("--font-module", fontModule)
      .flag("--verbose", verbose)
      .parse(argv);
  auto width = cli::wholeNumber<std::uint32_t>(widthText, "--width", 320, 8191);
  auto height = cli::wholeNumber<std::uint32_t>(heightText, "--height", 200, 8191);
  double dpi = cli::realNumber(dpiText, "--dpi", 1, 2000);
  if (out.empty()) throw std::invalid_argument("--out DIR is needed");
  if (!verbose) platform::DebugConsole::setStderrEnabled(false);

  platform::desktop::UvLoop loop;
  loop.setFramesEnabled(true);  // the state steps of the controls run on frames
  toolkit::ScaleSettings::init(width, height, dpi, "Android Linux");
  double scale = toolkit::ScaleSettings::scale();

  auto loaded = platform::ClassSpace::instance().loadModuleFile(fontModule);
  if (!loaded.ok) {
    std::fprintf(stderr, "vornzone-tool controls-sample: font module %s: %s\n", fontModule.c_str(),
                 loaded.error.c_str());
    return 1;
  }
  std::error_code ec;
  fs::create_directories(out, ec);
  if (!fs::is_directory(out)) {
    std::fprintf(stderr, "vornzone-tool controls-sample: cannot create the folder %s\n", out.c_str());
    return 1;
  }

  fs::path dir(out);
  textInput(loop, scale, false, dir / "text-unfocused.png");
  textInput(loop, scale, true, dir / "text-focused.png");
  comboOpen(loop, scale, dir / "combo-open.png");
  radioGroup(loop, scale, dir / "radio.png");
  tickBox(loop, scale, true, dir / "check-on.png");
  tickBox(loop, scale, false, dir / "check-off.png");
  return 0;
}

tool::ToolCommandRegistrar reg(
    {"controls-sample", "renders the text input, combo box, radio group and tick box headless to PNG files",
     "usage: vornzone-tool controls-sample --out DIR [--width W] [--height H] [--dpi D]\n"
     "                                     [--font-module FILE] [--verbose]\n\n"
     "Draws the toolkit's input controls at the scale a W x H screen at D dpi\n"
     "gives them (default 1920 x 1080 at 320 dpi), each on a panel of the\n"
     "creation form, and writes into DIR: text-unfocused.png (the nickname\n"
     "input with its placeholder), text-focused.png (tapped, a nickname typed),\n"
     "combo-open.png (the server list open, the second server chosen),\n"
     "radio.png (a group of three, the second chosen), check-on.png and\n"
     "check-off.png (the rules tick box ticked and unticked). The text is drawn\n"
     "with the font module (default: opensans.swf in the library folder next\n"
     "to the tool's folder).",
     run});

}  // namespace
