// vornzone-tool scale: what the launcher would make of a screen.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "../ToolCommand.h"
#include "platform/log/DebugConsole.h"
#include "toolkit/GUIConfig.h"
#include "toolkit/ScaleSettings.h"

namespace {

using vorn::toolkit::GUIConfig;
using vorn::toolkit::ScaleSettings;

// Accepts digits only. strtoull alone would skip leading spaces and accept a sign, turning "-1"
// into a huge positive number. Zero is let through to the scaling.
std::uint32_t pixels(const std::string& text, const char* what) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument(std::string(what) + " must be a whole number of pixels, not \"" + text + "\"");
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  // Two limits are tested: a text beyond 64 bits sets ERANGE, while 4294967296 converts cleanly
  // and is caught by the comparison, before the cast could wrap it to 0.
  if (errno == ERANGE || v > UINT32_MAX)
    throw std::invalid_argument(std::string(what) + " is larger than 4294967295: " + text);
  return static_cast<std::uint32_t>(v);
}

// Checks the form, not the range: strtod also takes negative values, "inf" and "nan", and these
// are passed on to the scaling. Results that are not finite are dealt with by number() when scale
// and diagonal are printed.
double density(const std::string& text) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') throw std::invalid_argument("DPI must be a number, not \"" + text + "\"");
  return v;
}

// JSON has no infinity or NaN; such a diagonal prints as null.
nlohmann::ordered_json number(double v) {
  return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
}

// The arguments are positional, so their order decides their meaning. ScaleSettings keeps its
// results in static state: init computes them once from the screen, and the getters below only
// read them back.
int run(const std::vector<std::string>& argv) {
  std::string manufacturer = "Android Linux";
  bool quiet = false;
  std::vector<std::string> rest;
  vorn::cli::OptionParser().value("--manufacturer", manufacturer).flag("--quiet", quiet).positionals(rest).parse(argv);
  if (rest.size() != 3) throw std::invalid_argument("W H DPI are needed, three numbers");
  const std::uint32_t width = pixels(rest[0], "W");
  const std::uint32_t height = pixels(rest[1], "H");
  const double dpi = density(rest[2]);

  // Has to come before init, whose log lines are the ones to be silenced; standard output then
  // carries the JSON object in either case.
  if (quiet) vorn::platform::DebugConsole::setStderrEnabled(false);
  // Every value printed below depends on this call, so no getter may be moved above it.
  ScaleSettings::init(width, height, dpi, manufacturer);
  // Keys in the order the help names them.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["scale"] = number(ScaleSettings::scale());
  out["diagonal"] = number(ScaleSettings::diagonal());
  out["deviceType"] = GUIConfig::deviceType();
  out["resourcePath"] = ScaleSettings::resourcePath();
  out["worldScale"] = ScaleSettings::worldScale();
  out["low"] = ScaleSettings::low();
  out["lowPath"] = ScaleSettings::lowPath();
  out["isEmulator"] = GUIConfig::isEmulator();
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

vorn::tool::ToolCommandRegistrar reg(
    {"scale", "screen scale, diagonal and device class for a screen size and density",
     "usage: vornzone-tool scale W H DPI [--manufacturer TEXT] [--quiet]\n\n"
     "Runs the launcher's screen scaling for a screen of W x H pixels at DPI dots\n"
     "per inch and prints one JSON object: scale, diagonal (inches; null when\n"
     "not finite), deviceType, resourcePath, worldScale, low, lowPath and\n"
     "isEmulator. Portrait sizes are turned to landscape. --manufacturer is the\n"
     "platform's manufacturer text (default \"Android Linux\", a real device; any\n"
     "other text marks an emulator). The scaling's log lines go to stderr unless\n"
     "--quiet is given.",
     run});

}  // namespace
