// vornzone-tool update: the resource stage without a screen. Reads the
// server's version, the resource map and the level list, and brings the
// storage root up to date for level N + 1 the way the launcher does, with a
// progress bar on the terminal.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "../ToolCommand.h"
#include "support/TransferFailures.h"
#include "locale/Locale.h"
#include "platform/commands/CommandEvent.h"
#include "platform/commands/SequenceCommand.h"
#include "platform/desktop/CurlTransport.h"
#include "platform/desktop/UvLoop.h"
#include "platform/events/ProgressEvent.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/DebugConsole.h"
#include "platform/loop/Timer.h"
#include "platform/store/LocalStore.h"
#include "platform/values/Xml.h"
#include "resources/update/DownloadTarResourcesCommand.h"
#include "resources/ResourceConfigAndroid.h"
#include "resources/update/TarUpdatePlan.h"
#include "resources/URLRewriter.h"
#include "resources/update/UpdateStats.h"
#include "resources/commands/LoadAndParseRewriterCommand.h"
#include "startup/LoadVersionCommand.h"
#include "core/PreloadContext.h"
#include "core/StoreKeys.h"
#include "toolkit/ScaleSettings.h"

namespace {

using namespace vorn;
using platform::CommandEvent;

const char* kHelp =
    "usage: vornzone-tool update --config FILE --storage DIR [--level N] [--streams N]\n"
    "                            [--tar-timeout MS] [--cache DIR] [--log FILE] [--verbose]\n"
    "\n"
    "Runs the launcher's resource stage without a screen: the server's version\n"
    "file, the resource map, the level list, and the update for level N + 1 into\n"
    "the storage root DIR (files below their stored names, the registry in the\n"
    "store DIR/.store), with a progress bar on stderr.\n"
    "\n"
    "  --config FILE     the packaged configuration (mobile-config.xml): domain,\n"
    "                    serverPath\n"
    "  --storage DIR     the storage root\n"
    "  --level N         the player's level (default: the stored level, else 0)\n"
    "  --streams N       split the download into at most N archives (default 1)\n"
    "  --tar-timeout MS  inactivity time-out of each archive (default 60000)\n"
    "  --cache DIR       the cache directory (default DIR/.cache)\n"
    "  --log FILE        the launcher's diagnostic lines go to FILE\n"
    "  --verbose         ... or to stderr (otherwise they are not shown)\n"
    "\n"
    "A failure to reach the server is named with its reason (\"couldn't connect\n"
    "to 127.0.0.1:8080\"). The summary counts the map's names that no resource list\n"
    "of the launcher names: no update downloads them (vornpack warns of each).\n"
    "\n"
    "Exit status: 0 when the update ran to its end (files the server did not\n"
    "deliver are reported and fetched by the next run), 1 when the configuration\n"
    "or the resource map could not be read, or the storage root could not be\n"
    "written (read-only, full: the reason is shown), 130 when interrupted (what\n"
    "was recorded stays recorded).";

std::uint32_t number(const std::string& text, const char* what) {
  std::size_t used = 0;
  unsigned long v = 0;
  try {
    v = std::stoul(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || text[0] == '-' || v > 0xffffffffUL)
    throw std::invalid_argument(std::string(what) + " needs a whole number, not '" + text + "'");
  return static_cast<std::uint32_t>(v);
}

std::atomic<bool> interrupted{false};
extern "C" void onSignal(int) { interrupted = true; }

// One line redrawn in place on a terminal; elsewhere a line every tenth.
class ProgressBar {
 public:
  ProgressBar() : tty_(isatty(2) == 1) {}
  void show(double loaded, double total) {
    if (total <= 0) return;
    double f = std::min(1.0, loaded / total);
    if (tty_) {
      const int width = 40;
      int full = static_cast<int>(f * width);
      std::fprintf(stderr, "\r[%s%s] %3d%%  %.0f/%.0f files", std::string(full, '#').c_str(),
                   std::string(width - full, '.').c_str(), static_cast<int>(f * 100), loaded, total);
      drawn_ = true;
    } else {
      int tenth = static_cast<int>(f * 10);
      if (tenth > lastTenth_) {
        lastTenth_ = tenth;
        std::fprintf(stderr, "update: %3d%%  %.0f/%.0f files\n", tenth * 10, loaded, total);
      }
    }
    std::fflush(stderr);
  }
  void end() {
    if (drawn_) std::fprintf(stderr, "\n");
    drawn_ = false;
  }

 private:
  bool tty_;
  bool drawn_ = false;
  int lastTenth_ = -1;
};

// Why files cannot be written below the storage root, or empty: a probe
// file of a few blocks is written and removed, so a full disk shows too.
std::string unwritable(const std::string& root) {
  const std::filesystem::path probe = std::filesystem::path(root) / ".vornzone-tool-probe";
  try {
    platform::FileSystem::writeFileAtomic(probe, std::string(64 * 1024, '\0'));
  } catch (const std::exception& e) {
    std::string why = e.what();
    // "cannot create /x/.vornzone-tool-probe.tmp: Read-only file system": the reason.
    if (auto colon = why.rfind(": "); colon != std::string::npos) why.erase(0, colon + 2);
    return why;
  }
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  return {};
}

// The files the update could not write, from its log lines (the update
// reports a write failure there and goes on with the next file).
struct WriteFailures {
  std::size_t files = 0;
  std::string first;  // the first reason, as the file system gave it
  std::uint64_t sink = 0;
  WriteFailures() {
    sink = platform::DebugConsole::addSink([this](std::string_view line) {
      if (line.find(" is not stored: it could not be written") != std::string_view::npos) ++files;
      if (!first.empty()) return;
      // "StoredFileWriter: cannot write /root/lib/a.swf: No space left on
      // device": the file system's words, whoever logged them.
      for (std::string_view start :
           {": cannot write ", ": cannot create ", ": cannot replace ", ": the store was not flushed"})
        if (auto at = line.find(start); at != std::string_view::npos) {
          first = std::string(line.substr(at + 2));
          return;
        }
    });
  }
  ~WriteFailures() { platform::DebugConsole::removeSink(sink); }
  WriteFailures(const WriteFailures&) = delete;
  WriteFailures& operator=(const WriteFailures&) = delete;
};

std::string readConfiguration(const std::string& path) {
  try {
    return platform::FileSystem::readFile(path);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot read the configuration: " + std::string(e.what()));
  }
}

int run(const std::vector<std::string>& argv) {
  std::string configPath, storage, levelText, streamsText = "1", tarTimeoutText = "60000", cache, logFile;
  bool verbose = false;
  cli::OptionParser()
      .value("--config", configPath)
      .value("--storage", storage)
      .value("--level", levelText)
      .value("--streams", streamsText)
      .value("--tar-timeout", tarTimeoutText)
      .value("--cache", cache)
      .value("--log", logFile)
      .flag("--verbose", verbose)
      .parse(argv);
  std::uint32_t streams = number(streamsText, "--streams");
  std::uint32_t tarTimeout = number(tarTimeoutText, "--tar-timeout");
  if (configPath.empty()) throw std::invalid_argument("--config FILE is needed");
  if (storage.empty()) throw std::invalid_argument("--storage DIR is needed");
  if (streams == 0) throw std::invalid_argument("--streams needs at least 1");

  if (!logFile.empty()) {
    if (!platform::DebugConsole::setFile(logFile)) throw std::runtime_error("cannot open the log file " + logFile);
  } else if (!verbose) {
    platform::DebugConsole::setStderrEnabled(false);
  }

  platform::FileSystem::setStorageRoot(storage);
  // The launcher's cache directory holds an older layout it cleans up; a
  // tool run must not touch the user's own cache.
  platform::FileSystem::setCacheDirectory(cache.empty() ? std::filesystem::path(storage) / ".cache"
                                                        : std::filesystem::path(cache));

  auto context = std::make_shared<core::PreloadContext>();
  std::shared_ptr<pugi::xml_document> config;
  try {
    config = platform::parseXml(readConfiguration(configPath));
  } catch (const platform::XmlError& e) {
    throw std::runtime_error("the configuration " + configPath + " is not usable: " + e.what());
  }
  context->parseXML(*config);
  if (!context->domain()) {
    std::fprintf(stderr, "vornzone-tool update: %s gives no usable domain\n", configPath.c_str());
    return 1;
  }

  // A storage root that cannot be written (read-only, full, not a folder)
  // would fail every file one by one, behind a message about the map.
  if (std::string why = unwritable(storage); !why.empty()) {
    std::fprintf(stderr, "vornzone-tool update: cannot write to the storage root %s: %s\n", storage.c_str(),
                 why.c_str());
    return 1;
  }
  // One process at a time on a storage: refused here, before the store is
  // read or anything is fetched. (A root that cannot be written is said as
  // such above, not as a lock that cannot be taken.)
  platform::LocalStore::lockDirectory();
  WriteFailures writeFailures;
  std::uint32_t level = 0;
  if (!levelText.empty()) {
    level = number(levelText, "--level");
  } else {
    auto stored = platform::LocalStore::open(core::StoreKeys::STORE_NAME)->get(core::StoreKeys::LEVEL);
    if (stored.is_number_unsigned() || (stored.is_number_integer() && stored.get<std::int64_t>() >= 0))
      level = stored.get<std::uint32_t>();
  }
  context->level = static_cast<int>(level);

  platform::desktop::UvLoop loop;
  // The Android lists, with the phone art: the tool has no screen to size.
  auto settings = std::make_shared<core::LauncherContext>();
  settings->resourceLists = std::make_shared<resources::ResourceConfigAndroid>(
      resources::ResourceConfigAndroid::Sources{[](const std::string& key) { return locale::Locale::getString(key); },
                                                toolkit::ScaleSettings::lowPath(), "/75"});
  settings->downloadStreams = streams;
  context->launcher = settings;
  // The store's files and the stored map are read from here on, while the
  // transport starts and the version is fetched.
  platform::LocalStore::prefetch(core::StoreKeys::STORE_NAME);
  auto map = resources::LoadAndParseRewriterCommand::create(context);
  map->readAhead();
  auto http = platform::desktop::CurlTransport::installOn(loop);
  auto failures = std::make_unique<tool::TransferFailures>();

  std::map<std::string, int> actions;
  resources::UpdateStats::setHook([&](const std::string& a) { ++actions[a]; });

  auto update = std::make_shared<resources::DownloadTarResourcesCommand>(context, level + 1, streams);
  update->tarTimeOutDelay = tarTimeout;
  ProgressBar bar;
  update->addTypedListener<platform::ProgressEvent>(
      resources::DownloadTarResourcesCommand::PROGRESS,
      [&](platform::ProgressEvent& e) { bar.show(e.bytesLoaded, e.bytesTotal); });

  auto sequence = std::make_shared<platform::SequenceCommand>();
  sequence->add(std::make_shared<startup::LoadVersionCommand>(context));
  sequence->add(map);
  sequence->add(update);

  int status = 0;
  std::string failure;
  bool ended = false;
  sequence->onComplete([&](CommandEvent&) {
    ended = true;
    loop.stop();
  });
  sequence->onFail([&](CommandEvent& e) {
    ended = true;
    failure = e.reason;
    status = 1;
    loop.stop();
  });

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  platform::Timer watch(100);
  auto watching = watch.listen(platform::TimerEvent::TIMER, [&](platform::Event&) {
    if (!interrupted || ended) return;
    status = 130;
    watch.stop();
    // Ends the update through its stop: every file written so far stays
    // recorded.
    if (update->state() == platform::AsyncCommand::State::Running) update->stop();
    loop.stop();
  });
  watch.start();

  auto started = std::chrono::steady_clock::now();
  sequence->execute();
  if (!ended) loop.run();
  watch.stop();
  bar.end();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();

  const std::string lastFailure = failures->last();
  failures.reset();
  if (status == 1) {
    if (failure.empty()) failure = "the resource map could not be read";
    if (!writeFailures.first.empty())
      failure += ": " + writeFailures.first;
    else if (!lastFailure.empty())
      failure += ": " + lastFailure;
    std::fprintf(stderr, "vornzone-tool update: %s\n", failure.c_str());
    http.reset();
    return 1;
  }
  // What is still missing, counted the way the next update will choose.
  std::size_t missing = 0, unlisted = 0, mapSize = 0;
  if (auto rewriter = resources::URLRewriter::instance) {
    for (const auto& e : rewriter->list())
      if (!e.pathInServer && !e.pathInApp && !e.pathInStorage) ++unlisted;
    mapSize = rewriter->list().size();
    // An update that found nothing to fetch left nothing missing: the same
    // choice again would find the same.
    if (!update->choseNone()) {
      auto registry = platform::LocalStore::open(core::StoreKeys::STORE_NAME)->object(core::StoreKeys::DOWNLOADED);
      missing = resources::TarUpdatePlan::chooseFiles(
                    rewriter->list(), [&](const resources::ResourceProperty& e) { return registry->has(e.key); },
                    [&](std::string_view n) { return rewriter->neededForLevelHash.contains(n); },
                    settings->lowQuality)
                    .names.size();
    }
  }
  std::string seen;
  for (const auto& [a, n] : actions) seen += " " + a + (n > 1 ? " x" + std::to_string(n) : "");
  // Accounted for: the files asked for that arrived or were given up, never
  // more than were asked for.
  const std::uint32_t asked = update->asked();
  std::fprintf(stderr, "update for level %u: %u of %u files accounted for, %zu still missing, %lld ms;%s\n",
               level + 1, update->loaded(), asked, missing, static_cast<long long>(ms), seen.c_str());
  if (update->sizeDisagreements() > 0)
    std::fprintf(stderr, "update: %zu files were recorded with a size other than the map's (the map's size is stale)\n",
                 update->sizeDisagreements());
  if (update->checksumFailures() > 0)
    std::fprintf(stderr, "update: %zu files were refused: their SHA-256 is not the map's\n", update->checksumFailures());
  if (unlisted > 0)
    std::fprintf(stderr,
                 "update: %zu of the map's %zu names are in no resource list of the launcher, so no update downloads "
                 "them\n",
                 unlisted, mapSize);
  if (missing > 0 && !lastFailure.empty()) std::fprintf(stderr, "update: the last request that failed: %s\n", lastFailure.c_str());
  resources::UpdateStats::setHook({});
  http.reset();
  if (status == 0 && (writeFailures.files > 0 || !writeFailures.first.empty())) {
    std::fprintf(stderr, "vornzone-tool update: %zu files could not be written to the storage root: %s\n",
                 writeFailures.files, writeFailures.first.empty() ? "no reason given" : writeFailures.first.c_str());
    return 1;
  }
  return status;
}

tool::ToolCommandRegistrar reg({"update", "brings a storage root up to date, as the launcher's resource stage does",
                                kHelp, run});

}  // namespace
