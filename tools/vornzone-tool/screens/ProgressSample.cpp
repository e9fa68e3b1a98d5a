// progress-sample: the update loading screen as a screen of the given size
// shows it, rendered headless to a PNG: the packaged background, logo and
// hint line, and the bar after progress reports rising to the given value.
// The text is drawn with the font module, exactly as the launcher draws it.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ToolCommand.h"
#include "screens/FontModule.h"
#include "locale/l10n.h"
#include "platform/desktop/window/HeadlessPresenter.h"
#include "platform/desktop/UvLoop.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/events/ProgressEvent.h"
#include "platform/log/DebugConsole.h"
#include "platform/modules/ClassSpace.h"
#include "core/ProgressSource.h"
#include "toolkit/ScaleSettings.h"
#include "toolkit/controls/PreloaderImages.h"
#include "toolkit/controls/PreloaderProgressBar.h"

namespace {

using namespace vorn;

// Takes the place of a real download: run pushes fractions in through report, and the bar gets
// this object as its progress source.
class SampleSource : public core::ProgressSource {
 public:
  double progress() const override { return progress_; }
  platform::EventDispatcher& progressDispatcher() override { return dispatcher_; }
  void report(double p) {
    // Stored before the event goes out, so a listener that calls progress() during the dispatch
    // reads the new fraction and not the previous one.
    progress_ = p;
    // The event carries thousandths of the whole: 0.45 goes out as 450 of 1000.
    dispatcher_.dispatchEvent(platform::ProgressEvent(platform::ProgressEvent::PROGRESS, p * 1000, 1000));
  }

 private:
  double progress_ = 0;
  platform::EventDispatcher dispatcher_;
};

// Checks the options before it builds anything, sets up the scale and the font before the bar, and
// takes the picture after the last report. A missing --out throws, while a font module that does
// not load returns 1; neither leaves a picture behind.
int run(const std::vector<std::string>& argv) {
  std::string out, widthText = "1920", heightText = "1080", dpiText = "320", progressText = "0.45",
                   pictureText = "1", textText = "0", segmentsText = "5", fontModule = tool::defaultFontModule();
  bool verbose = false;
  cli::OptionParser()
      .value("--out", out)
      .value("--width", widthText)
      .value("--height", heightText)
      .value("--dpi", dpiText)
      .value("--progress", progressText)
      .value("--picture", pictureText)
      .value("--text", textText)
      .value("--segments", segmentsText)
      .value("--font-module", fontModule)
      .flag("--verbose", verbose)
      .parse(argv);
  auto width = cli::wholeNumber<std::uint32_t>(widthText, "--width", 320, 8191);
  auto height = cli::wholeNumber<std::uint32_t>(heightText, "--height", 200, 8191);
  double dpi = cli::realNumber(dpiText, "--dpi", 1, 2000);
  double progress = cli::realNumber(progressText, "--progress", 0, 1);
  int picture = cli::wholeNumber<int>(pictureText, "--picture", 1, 9);
  int text = cli::wholeNumber<int>(textText, "--text", 0, 14);
  auto segments = cli::wholeNumber<std::uint32_t>(segmentsText, "--segments", 1, 100);
  if (out.empty()) throw std::invalid_argument("--out FILE.png is needed");
  if (!verbose) platform::DebugConsole::setStderrEnabled(false);

  // Declared ahead of the bar, so it is also destroyed after it.
  platform::desktop::UvLoop loop;  // the bar's timers need a loop; it never runs
  // Has to come before the scale() calls below, which size the root sprite.
  toolkit::ScaleSettings::init(width, height, dpi, "Android Linux");

  auto loaded = platform::ClassSpace::instance().loadModuleFile(fontModule);
  if (!loaded.ok) {
    std::fprintf(stderr, "vornzone-tool progress-sample: font module %s: %s\n", fontModule.c_str(),
                 loaded.error.c_str());
    return 1;
  }

  // The update bar as the launcher makes it, with the chosen picture and
  // hint first in their rotations.
  std::vector<toolkit::PictureFactory> images;
  const auto& all = toolkit::PreloaderImages::images();
  // Rotates the list so that the chosen picture leads and the rest follow in order. --picture
  // counts from 1, hence the -1: with four pictures, 3 gives the indexes 2, 3, 0, 1. The modulo
  // also wraps a number past the end, so 6 would start at index 1. An empty list skips the loop,
  // and with it a modulo by zero.
  for (std::size_t i = 0; i < all.size(); ++i) images.push_back(all[(picture - 1 + i) % all.size()]);
  std::vector<std::string> texts;
  // The same rotation over 15 hint keys, but --text counts from 0 and needs no offset: 13 gives
  // 13, 14, 0 and on to 12.
  for (int i = 0; i < 15; ++i) texts.push_back(l10n("download_help_text_" + std::to_string((text + i) % 15)));

  auto stage = std::make_shared<platform::Stage>(int(width), int(height));
  stage->setFullScreenSize(int(width), int(height));
  platform::desktop::HeadlessPresenter presenter(stage);
  auto root = std::make_shared<platform::Sprite>();
  // The stage keeps the size in pixels; scaling this one sprite scales the whole bar added to it.
  root->setScaleX(toolkit::ScaleSettings::scale());
  root->setScaleY(toolkit::ScaleSettings::scale());
  stage->addChild(root);

  auto bar = std::make_shared<toolkit::PreloaderProgressBar>(images, texts, 15000, 10000, segments);
  auto source = std::make_shared<SampleSource>();
  root->addChild(bar);
  // Connected before the first report, since an event reaches only the listeners present when it
  // is dispatched.
  bar->setProgressDispatcher(source);
  // Reports in steps of 1 %, as a download sends them, so the segments
  // behave as they do on a device.
  int steps = int(progress * 100 + 0.5);
  // The last step sends the exact value asked for, not a whole percent: 0.456 gives 46 steps, 0.01
  // up to 0.45 and then 0.456. With 0 there are no steps and no report is sent.
  for (int i = 1; i <= steps; ++i) source->report(i == steps ? progress : i / 100.0);

  presenter.writePng(out);
  // Prints the indicator's own progress, not the option, so the output shows what the bar took in.
  std::printf("wrote %s (%u x %u, scale %.4f, bar %.3f)\n", out.c_str(), width, height,
              toolkit::ScaleSettings::scale(), bar->indicator()->progress());
  // Detaches the source while the bar, the source and the loop are all still alive.
  bar->setProgressDispatcher(nullptr);
  return 0;
}

tool::ToolCommandRegistrar reg(
    {"progress-sample", "renders the update loading screen headless to a PNG file",
     "usage: vornzone-tool progress-sample --out FILE.png [--width W] [--height H] [--dpi D]\n"
     "                                     [--progress P] [--segments N] [--picture 1-9]\n"
     "                                     [--text 0-14] [--font-module FILE] [--verbose]\n\n"
     "Draws the loading screen of the resource update the way a screen of W x H\n"
     "pixels at D dpi shows it (default 1920 x 1080 at 320 dpi): background\n"
     "picture --picture, the logo, hint line --text, and the bar after progress\n"
     "reports rising in steps of 1 % to P (default 0.45), split into --segments\n"
     "parts (default 5, as on the launcher's update bar), and writes it as PNG.\n"
     "The text is drawn with the font module (default: opensans.swf in the\n"
     "library folder next to the tool's folder, or in the installed application\n"
     "folder).",
     run});

}  // namespace
