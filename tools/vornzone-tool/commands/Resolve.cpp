// vornzone-tool resolve: where the launcher would load each name from, given
// a resource map, a server path, a level and what is already downloaded.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "../ToolCommand.h"
#include "locale/Locale.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/DebugConsole.h"
#include "platform/store/LocalStore.h"
#include "platform/values/Json.h"
#include "resources/ResourceConfigAndroid.h"
#include "resources/URLRewriter.h"

namespace {

namespace fs = std::filesystem;
using vorn::platform::FileSystem;
using vorn::platform::LocalStore;
using vorn::resources::URLRewriter;

const char* kHelp =
    "usage: vornzone-tool resolve --map FILE --server-path URL [--level N] [--downloaded FILE]\n"
    "                             [--dpi-scale S] [--verbose] NAME...\n"
    "\n"
    "Prints, for each NAME, one JSON object on its own line:\n"
    "  {\"name\": NAME, \"url\": ..., \"pathInStorage\": b, \"pathInApp\": b,\n"
    "   \"pathInPreload\": b, \"pathInServer\": b, \"pathInGui\": b}\n"
    "with the address the launcher's resource map, prepared for the level, gives\n"
    "the name, and the entry's flags (all false for a name the map does not hold).\n"
    "Nothing is downloaded and nothing is written.\n"
    "\n"
    "  --map FILE         the resource map (rewriterMobile.js)\n"
    "  --server-path URL  the server folder, ending with '/' (e.g. http://127.0.0.1:8080/vorn/)\n"
    "  --level N          the player's level the map is prepared for (default 0)\n"
    "  --downloaded FILE  the downloaded registry: a JSON object of logical name ->\n"
    "                     {\"name\": stored name}, as in the launcher's store (default: empty)\n"
    "  --dpi-scale S      the screen scale that picks the background folder: up to 1.5\n"
    "                     \"/75\", above \"/100\" (default 1)\n"
    "  --verbose          also write the resource map's log lines to standard error\n"
    "\n"
    "A NAME that begins with '-' follows '--' (resolve --map m.js --server-path U -- -x).\n"
    "\n"
    "The resource lists are the Android ones, built from the built-in string table.";

// Puts the file's role in front of the file system's message, so the user can tell whether the map
// or the registry failed.
std::string readText(const std::string& path, const char* what) {
  try {
    return FileSystem::readFile(path);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("cannot read the ") + what + ": " + e.what());
  }
}

// Reads a whole decimal number that fits 32 bits; negative levels pass. errno is cleared first
// because strtoll sets it on overflow but does not reset it on success.
std::int32_t levelOf(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // Empty text needs its own test, since strtoll would give 0 with nothing left over. "12x" fails
  // because the rest starts at "x", and "3000000000" fits a long long but is above 2147483647, so
  // it is refused instead of being cut down by the cast.
  if (text.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    throw std::invalid_argument("--level must be a whole number, not \"" + text + "\"");
  return static_cast<std::int32_t>(v);
}

double scaleOf(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod also accepts "nan" and "inf", and turns "1e999" into infinity. NaN would slip past the
  // comparison with 0, hence the separate test for a finite value.
  if (text.empty() || *end != '\0' || !std::isfinite(v) || v <= 0)
    throw std::invalid_argument("--dpi-scale must be a positive number, not \"" + text + "\"");
  return v;
}

// The store a rewriter takes its registry from lives in a folder of its own
// for as long as the command runs, so the launcher's real store is never
// opened, let alone changed.
class ScratchStore {
 public:
  // mkdtemp replaces the X's in place, so the pattern must be a writable string, which afterwards
  // holds the real folder name. Open stores are closed before the directory is switched, so the
  // switch does not happen under a store in use.
  ScratchStore() {
    std::string pattern = (fs::temp_directory_path() / "vornzone-resolve-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;
    LocalStore::closeAll();
    LocalStore::setDirectory(dir_);
  }
  // Closes the stores before their folder is deleted. This also runs when an exception unwinds
  // run, for example on a map that does not decode.
  ~ScratchStore() {
    LocalStore::closeAll();
    // The error code form is used because an exception leaving a destructor would end the program;
    // a folder that cannot be removed is left behind silently.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  fs::path dir_;
};

// Checks the options, reads both input files, fills the scratch store, builds the rewriter from
// the map and prepares it for the level, then asks it for each name. Bad input throws before the
// first line of JSON is printed, so output starts only once the map is usable.
int run(const std::vector<std::string>& argv) {
  std::string mapFile, serverPath, downloadedFile, levelText = "0", scaleText = "1";
  bool verbose = false;
  std::vector<std::string> names;
  vorn::cli::OptionParser()
      .value("--map", mapFile)
      .value("--server-path", serverPath)
      .value("--level", levelText)
      .value("--downloaded", downloadedFile)
      .value("--dpi-scale", scaleText)
      .flag("--verbose", verbose)
      .positionals(names)
      .parse(argv);
  const std::int32_t level = levelOf(levelText);
  const double scale = scaleOf(scaleText);
  if (mapFile.empty()) throw std::invalid_argument("--map FILE is needed");
  if (serverPath.empty()) throw std::invalid_argument("--server-path URL is needed");
  if (names.empty()) throw std::invalid_argument("give at least one NAME");
  // Only a warning: the path is used as given, and the printed addresses show what comes of it.
  if (serverPath.back() != '/')
    std::fprintf(stderr, "vornzone-tool resolve: warning: the server path does not end with '/'\n");

  // Without --downloaded this empty object is stored, which stands for an installation that has
  // fetched nothing yet.
  nlohmann::json downloaded = nlohmann::json::object();
  if (!downloadedFile.empty()) {
    try {
      downloaded = vorn::platform::parseJson(readText(downloadedFile, "downloaded registry"));
    } catch (const vorn::platform::JsonError& e) {
      throw std::runtime_error(std::string("the downloaded registry is ") + e.what());
    }
    if (!downloaded.is_object())
      throw std::runtime_error("the downloaded registry must be one JSON object of name -> {\"name\": stored name}");
  }
  // Read before the scratch store exists, so an unreadable map fails before a temporary folder is
  // made.
  const std::string map = readText(mapFile, "resource map");

  if (!verbose) vorn::platform::DebugConsole::setStderrEnabled(false);
  // Must be built before the store is opened on the next line, because its constructor redirects
  // the store directory. Being declared ahead of the settings and the rewriter, it is destroyed
  // after these locals have let go.
  ScratchStore scratch;
  // The registry has to be in the store before the rewriter is built, since that is where the
  // rewriter takes it from.
  LocalStore::open("vornzone")->set("downloaded", downloaded);

  auto settings = std::make_shared<vorn::core::LauncherContext>();
  // A scale of exactly 1.5 still picks "/75"; 1.6 picks "/100".
  settings->resourceLists = std::make_shared<vorn::resources::ResourceConfigAndroid>(
      vorn::resources::ResourceConfigAndroid::Sources{
          [](const std::string& key) { return vorn::locale::Locale::getString(key); }, "/low",
          scale <= 1.5 ? "/75" : "/100"});
  vorn::resources::ResourceMapReport report;
  std::shared_ptr<URLRewriter> rewriter;
  try {
    rewriter = URLRewriter::fromText(map, serverPath, settings, &report);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("the resource map does not decode: ") + e.what());
  }
  // Written straight to standard error, so these entries are reported even without --verbose.
  for (const auto& p : report.samples)
    std::fprintf(stderr, "vornzone-tool resolve: map entry \"%s\": %s\n", p.key.c_str(), p.reason.c_str());
  // Switched off before any name is looked up, because this command must only report addresses.
  rewriter->onDemandDownloads = false;
  rewriter->prepare(level);

  for (const auto& name : names) {
    nlohmann::ordered_json out;
    out["name"] = name;
    out["url"] = rewriter->getURLByName(name);
    // Null for a name the map does not hold; each flag tests the pointer first and so comes out
    // false instead of reading through null.
    const auto* entry = rewriter->hash()->find(name);
    out["pathInStorage"] = entry && entry->pathInStorage;
    out["pathInApp"] = entry && entry->pathInApp;
    out["pathInPreload"] = entry && entry->pathInPreload;
    out["pathInServer"] = entry && entry->pathInServer;
    out["pathInGui"] = entry && entry->pathInGui;
    // An indent of -1 keeps each object on one line. A name taken from the command line may hold
    // invalid UTF-8, on which dump would throw by default; the replace handler puts a replacement
    // character there instead.
    const std::string line = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", line.c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

vorn::tool::ToolCommandRegistrar reg({"resolve", "where the resource map sends each name", kHelp, run});

}  // namespace
