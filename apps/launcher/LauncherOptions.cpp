/*
 * Turns the command-line arguments into a LauncherOptions value and holds the help text. parse()
 * binds every option to a flag, a list or a local optional, lets cli::OptionParser fill them, and
 * then checks the values and copies them into the result. Anything unacceptable leaves as a
 * UsageError, so a returned value has passed the checks made here. Whether a folder or file exists
 * is not looked at; run() does that.
 */
#include "LauncherOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace vorn::launcher {

namespace {
// One week, 604800 seconds, which keeps the limit in milliseconds at 604800000 and far inside an
// int64.
constexpr double kMaxTimeoutSeconds = 7 * 24 * 3600.0;
}

LauncherOptions LauncherOptions::parse(const std::vector<std::string>& args) {
  LauncherOptions o;
  // Optionals rather than plain strings, so that an option given with an empty value can be told
  // from one that was not given. The parser writes into these locals, so they have to outlive
  // parser.parse().
  std::optional<std::string> appDir, storage, cache, profile, screenshots, log, callLog, script, timeout;
  cli::OptionParser parser;
  parser.help(o.help)
      .flag("--version", o.version)
      .value("--app-dir", appDir)
      .value("--storage", storage)
      .value("--cache", cache)
      .value("--profile", profile)
      .flag("--headless", o.headless)
      .value("--screenshots", screenshots)
      .value("--log", log)
      .flag("--log-times", o.logTimes)
      .value("--call-log", callLog)
      .value("--script", script)
      .values("--exit-when", o.exitWhen)
      .value("--timeout", timeout);
  parser.parse(args);
  // Help and version skip the checks below, so an empty or malformed value cannot stop them from
  // being answered. The fields copied from the optionals keep their defaults in that case.
  if (o.help || o.version) return o;

  // Gives the value, or an empty string when the option is absent. Because an explicit empty value
  // throws, an empty field in the result can only mean "not given", which is how run() reads it.
  auto nonEmpty = [](const char* name, const std::optional<std::string>& v) {
    if (v && v->empty()) throw UsageError(std::string(name) + " needs a value");
    return v.value_or("");
  };
  o.appDir = nonEmpty("--app-dir", appDir);
  o.storageDir = nonEmpty("--storage", storage);
  o.cacheDir = nonEmpty("--cache", cache);
  o.profile = nonEmpty("--profile", profile);
  o.screenshots = nonEmpty("--screenshots", screenshots);
  o.log = nonEmpty("--log", log);
  o.callLog = nonEmpty("--call-log", callLog);
  o.script = nonEmpty("--script", script);
  // An empty text would match the first line of any run.
  for (const auto& text : o.exitWhen)
    if (text.empty()) throw UsageError("--exit-when needs a text");
  if (timeout) {
    double seconds = 0;
    try {
      // The error is caught and thrown again with a text that names the unit and the whole range.
      // UsageError is an alias of cli::UsageError, so callers still catch one type.
      seconds = cli::realNumber(*timeout, "--timeout", 0, kMaxTimeoutSeconds);
    } catch (const cli::UsageError&) {
      throw UsageError("--timeout needs a number of seconds above 0 (at most a week), not " + cli::shown(*timeout));
    }
    // The range handed to realNumber starts at 0, so zero itself has to be turned away here.
    if (seconds <= 0)
      throw UsageError("--timeout needs a number of seconds above 0 (at most a week), not " + cli::shown(*timeout));
    // Rounds to whole milliseconds but never down to zero: 1.5 becomes 1500, while 0.0004 would
    // round to 0 and is raised to 1.
    o.timeoutMs = std::max<std::int64_t>(1, std::llround(seconds * 1000));
  }
  return o;
}

// Nothing ties this text to the code. An option added in parse(), a step added in readStep() or a
// changed exit status has to be written here as well.
std::string LauncherOptions::usage() {
  return R"(usage: vornzone [--app-dir DIR] [--storage DIR] [--cache DIR] [--profile FILE]
                [--headless] [--screenshots DIR] [--log FILE] [--log-times]
                [--call-log FILE] [--script FILE] [--exit-when TEXT]...
                [--timeout SECONDS]
       vornzone --help | --version

Runs the VornZone launcher on the desktop as the device of its profile.

  --app-dir DIR      the packaged application folder: mobile-config.xml, the font
                     module opensans.swf, pictures/, settings.json
                     (default: ../app next to the executable, which the build
                     assembles as build/<preset>/app)
  --storage DIR      the application's private storage: downloaded resources and
                     the local store in DIR/.store (default: $XDG_DATA_HOME/vornzone,
                     ~/.local/share/vornzone)
  --cache DIR        the cache folder (default: $XDG_CACHE_HOME/vornzone,
                     ~/.cache/vornzone)
  --profile FILE     the device: a JSON file with "screen" {width, height, dpi},
                     "manufacturer" and the answers of the native extensions
                     (default: 1920 x 1080 at 320 dpi, "Android Linux")
  --headless         never open a window; frames are drawn off screen. Without it
                     a window opens when a display is there (DISPLAY or
                     WAYLAND_DISPLAY), and the run is headless otherwise.
  --screenshots DIR  where screenshot steps write NAME.png; a PNG is also written
                     at every change of screen (screen-001.png, screen-002.png...)
  --log FILE         the debug console, one line per console line, appended to
                     FILE instead of stderr (the launcher's own messages stay on
                     stderr)
  --log-times        start each debug-console line with the seconds since the
                     start of the run, as in "[12.345] startup"
  --call-log FILE    every call to a native extension, one JSON line each
  --script FILE      input steps run in order, a JSON array of:
                       {"waitFor": TEXT, "timeout": MS}  until a console line
                                           contains TEXT (each waitFor reads the
                                           lines after the previous one's match;
                                           "timeout" is optional)
                       {"sleep": MS}
                       {"key": "back" | "menu" | "search"}
                       {"tap": [X, Y]}     screen pixels
                       {"tapOn": NAME, "timeout": MS}  centre of the first visible
                                           display object whose name or class name
                                           is NAME, once there is one
                       {"type": TEXT}      into the focused text field
                       {"screenshot": NAME}  NAME.png into the screenshots folder
                       {"deactivate": true}, {"activate": true}
                       {"invoke": {"reason": R, "arguments": [...]}}
                       {"exit": STATUS}    ends the run with STATUS
                     After the last step the launcher keeps running.
  --exit-when TEXT   end the run with status 0 as soon as a debug-console line
                     contains TEXT (repeatable: any of them)
  --timeout SECONDS  end the run with status 3 after SECONDS
  --help             this text
  --version          the launcher's version

Options take their value as --name VALUE or --name=VALUE.

In the window: Escape is Back, F1 Menu, F3 Search.

Exit status: 0 the application exited, --exit-when matched, the window was
closed or an exit step; 3 --timeout or a step's timeout; 64 bad arguments, a bad
profile or script; 1 any other failure (a missing entry class, a step that
cannot be done, a screenshot that cannot be written); 130/143 SIGINT/SIGTERM.
)";
}

}  // namespace vorn::launcher
