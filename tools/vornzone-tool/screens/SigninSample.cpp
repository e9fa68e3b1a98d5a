// signin-sample: the two sign-in screens a new player meets, rendered
// headless to PNG files at phone sizes: the account chooser with two
// accounts (the first row chosen, as it opens) and the character creation
// form with a nickname typed and called free. Taps and typing go in through
// the stage and the real loop runs the frames between them, so the pictures
// show what a player sees at that moment. There is no game server here: the
// form's nickname check is answered in-process, as a free name.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../ToolCommand.h"
#include "screens/FontModule.h"
#include "core/PreloadContext.h"
#include "platform/desktop/window/HeadlessPresenter.h"
#include "platform/desktop/UvLoop.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/log/DebugConsole.h"
#include "platform/modules/ClassSpace.h"
#include "signin/accaunt/AccauntsWindow.h"
#include "signin/create/CheckNickEvent.h"
#include "signin/create/CreateController.h"
#include "toolkit/ScaleSettings.h"

namespace {

using namespace vorn;
namespace fs = std::filesystem;

struct Screen {
  std::uint32_t width;
  std::uint32_t height;
};

// One screen: a stage of the phone's size, the root scaled as the launcher
// scales it, input through the stage, the real loop between steps.
class Phone {
 public:
  Phone(platform::desktop::UvLoop& loop, Screen screen, double dpi) : loop_(loop) {
    toolkit::ScaleSettings::init(screen.width, screen.height, dpi, "Android Linux");
    scale_ = toolkit::ScaleSettings::scale();
    stage_ = std::make_shared<platform::Stage>(int(screen.width), int(screen.height));
    stage_->setColor(0x000000);
    presenter_ = std::make_unique<platform::desktop::HeadlessPresenter>(stage_);
    root_ = std::make_shared<platform::Sprite>();
    root_->setScaleX(scale_);
    root_->setScaleY(scale_);
    stage_->addChild(root_);
  }

  const std::shared_ptr<platform::Sprite>& root() { return root_; }
  platform::Stage& stage() { return *stage_; }

  void tap(const platform::DisplayObject& object) {
    auto b = object.getBounds(stage_.get());
    double x = b.x + b.width / 2, y = b.y + b.height / 2;
    stage_->pointerDown(x, y);
    settle();
    stage_->pointerUp(x, y);
    settle();
  }

  void settle(int ms = 50) {
    loop_.scheduleTimer(ms, [this] { loop_.stop(); });
    loop_.run();
  }

  void write(const fs::path& file) {
    settle();
    presenter_->writePng(file.string());
    std::printf("wrote %s (%d x %d)\n", file.string().c_str(), stage_->stageWidth(), stage_->stageHeight());
  }

 private:
  platform::desktop::UvLoop& loop_;
  double scale_ = 1;
  std::shared_ptr<platform::Stage> stage_;
  std::unique_ptr<platform::desktop::HeadlessPresenter> presenter_;
  std::shared_ptr<platform::Sprite> root_;
};

void chooser(platform::desktop::UvLoop& loop, Screen screen, double dpi, const fs::path& out) {
  Phone phone(loop, screen, dpi);
  auto window = signin::AccauntsWindow::create({"alexei.volkov@gmail.com", "stalker.zone42@gmail.com"});
  phone.root()->addChild(window);
  phone.settle();
  if (window->currentAccaunt() != "alexei.volkov@gmail.com")
    throw std::logic_error("the chooser did not open on its first account");
  phone.write(out);
  window->dispose();
}

void creation(platform::desktop::UvLoop& loop, Screen screen, double dpi, const std::string& webHost,
              const std::string& nick, const fs::path& out) {
  Phone phone(loop, screen, dpi);
  auto settings = std::make_shared<core::LauncherContext>();
  settings->publicWebHost = webHost;
  auto context = std::make_shared<core::PreloadContext>();
  context->launcher = settings;
  auto authParams = std::make_shared<nlohmann::json>(nlohmann::json{{"created", false}});
  signin::CreateController create(phone.root(), authParams, context, "alexei.volkov@gmail.com");
  phone.settle();
  auto& name = *create.view()->nameGroup();
  // The stand-in for the game server: every name is free. It answers before
  // the check reaches the controller, which has no server to ask.
  auto checks = name.listen<signin::CheckNickEvent>(signin::CheckNickEvent::CHECK, [](signin::CheckNickEvent& e) {
    e.stopImmediatePropagation();
    e.callback(e.nick, {{"code", 1}});
  });
  phone.tap(*name.input());
  phone.stage().textInput(nick);
  phone.settle(signin::InputNameGroup::CHECK_TIME + 150);
  if (!name.success()) throw std::logic_error("the typed nickname was not called free");
  // Off the field, as a player looks at the form before pressing Play.
  phone.stage().setFocus(nullptr);
  phone.write(out);
  create.dispose();
}

int run(const std::vector<std::string>& argv) {
  std::string out, dpiText = "320", webHost = "https://www.vornzone.example", nick = "Стрелок";
  std::string fontModule = tool::defaultFontModule();
  std::optional<std::string> widthText, heightText;
  bool verbose = false;
  cli::OptionParser()
      .value("--out", out)
      .value("--width", widthText)
      .value("--height", heightText)
      .value("--dpi", dpiText)
      .value("--web-host", webHost)
      .value("--nick", nick)
      .value("--font-module", fontModule)
      .flag("--verbose", verbose)
      .parse(argv);
  double dpi = cli::realNumber(dpiText, "--dpi", 1, 2000);
  if (out.empty()) throw std::invalid_argument("--out DIR is needed");
  if (widthText.has_value() != heightText.has_value()) throw std::invalid_argument("--width and --height go together");
  std::vector<Screen> screens{{1920, 1080}, {1280, 720}};
  if (widthText)
    screens = {{cli::wholeNumber<std::uint32_t>(*widthText, "--width", 320, 8191),
                cli::wholeNumber<std::uint32_t>(*heightText, "--height", 200, 8191)}};
  if (!verbose) platform::DebugConsole::setStderrEnabled(false);

  platform::desktop::UvLoop loop;
  loop.setFramesEnabled(true);  // the controls' state steps and the nickname's pause run on frames
  auto loaded = platform::ClassSpace::instance().loadModuleFile(fontModule);
  if (!loaded.ok) {
    std::fprintf(stderr, "vornzone-tool signin-sample: font module %s: %s\n", fontModule.c_str(), loaded.error.c_str());
    return 1;
  }
  std::error_code ec;
  fs::create_directories(out, ec);
  if (!fs::is_directory(out)) {
    std::fprintf(stderr, "vornzone-tool signin-sample: cannot create the folder %s\n", out.c_str());
    return 1;
  }
  fs::path dir(out);
  for (Screen s : screens) {
    std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    chooser(loop, s, dpi, dir / ("chooser-" + size + ".png"));
    creation(loop, s, dpi, webHost, nick, dir / ("create-" + size + ".png"));
  }
  toolkit::ScaleSettings::resetForTesting();
  return 0;
}

tool::ToolCommandRegistrar reg(
    {"signin-sample", "renders the account chooser and the character creation form headless to PNG files",
     "usage: vornzone-tool signin-sample --out DIR [--width W --height H] [--dpi D]\n"
     "                                   [--nick TEXT] [--web-host URL] [--font-module FILE]\n"
     "                                   [--verbose]\n\n"
     "Draws the sign-in screens of a new player as a phone shows them and writes\n"
     "into DIR, for 1920 x 1080 and 1280 x 720 (or only W x H), at D dpi\n"
     "(default 320): chooser-WxH.png (the account chooser with two accounts,\n"
     "the first one chosen) and create-WxH.png (the creation form with the\n"
     "nickname TEXT, default \"Стрелок\", typed and called free by a stand-in\n"
     "for the server, \"Отличный позывной!\"). The rules link below URL\n"
     "(default https://www.vornzone.example). The text is drawn with the font\n"
     "module (default: opensans.swf in the library folder next to the tool's\n"
     "folder).",
     run});

}  // namespace
