#pragma once
// Input scripts: a JSON array of steps that drive a running launcher the way
// a player and a device would, run in order, each one after the previous has
// finished:
//
//   {"waitFor": TEXT}             until a debug-console line contains TEXT
//   {"sleep": MS}
//   {"key": "back"|"menu"|"search"}
//   {"tap": [X, Y]}               screen pixels
//   {"tapOn": NAME}               centre of the first visible display object
//                                 whose name or class name is NAME
//   {"type": TEXT}                into the focused text field
//   {"screenshot": NAME}          NAME.png into the screenshots folder
//   {"deactivate": true} / {"activate": true}
//   {"invoke": {"reason": R, "arguments": [...]}}
//   {"exit": STATUS}              ends the run with that status
//
// waitFor reads the console as a stream: each waitFor looks at the lines
// after the one the previous waitFor matched (from the start of the run for
// the first), so a line written while an earlier step was still running is
// not missed, and one line never satisfies two waits. tapOn waits, frame by
// frame, until such an object is on the screen. Both take an optional
// "timeout" in milliseconds; when it passes the run ends with status 3 and
// the step named. Without one they wait as long as the run lasts (which
// --timeout bounds).
//
// A step that cannot be done (typing with no text field focused, a
// screenshot that cannot be written) ends the run with status 1.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/events/EventDispatcher.h"
#include "platform/loop/Loop.h"

namespace vorn::platform {
class Stage;
}

namespace vorn::launcher {

class ConsoleFeed;

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScriptStep {
  enum class Kind { WaitFor, Sleep, Key, Tap, TapOn, Type, Screenshot, Deactivate, Activate, Invoke, Exit };
  Kind kind = Kind::Sleep;
  std::string text;        // waitFor, tapOn, type, screenshot, invoke's reason, key's name
  std::int64_t ms = 0;     // sleep
  std::uint32_t keyCode = 0;
  double x = 0, y = 0;     // tap
  nlohmann::json arguments = nlohmann::json::array();  // invoke
  int status = 0;          // exit
  std::optional<std::int64_t> timeoutMs;  // waitFor, tapOn

  // "step 3 (waitFor \"VornMobileApp.initApp()\")", numbered from 1.
  std::string describe(std::size_t index) const;
};

class Script {
 public:
  static constexpr std::int64_t kMaxMs = 24LL * 60 * 60 * 1000;
  static constexpr int kMaxNesting = 64;

  // Throws ScriptError naming the source and the step at fault
  // ("demo.json: step 2: \"key\" must be one of back, menu, search").
  static std::vector<ScriptStep> parse(std::string_view text, const std::string& sourceName);
  static std::vector<ScriptStep> load(const std::string& path);
  static bool usesScreenshots(const std::vector<ScriptStep>& steps);
  // Names a screenshot may have: letters, digits, '_', '-' and '.', not
  // starting with '.', at most 100 characters. The file is NAME + ".png".
  static bool isValidScreenshotName(const std::string& name);
};

class ScriptRunner : public std::enable_shared_from_this<ScriptRunner> {
 public:
  struct Host {
    platform::Stage* stage = nullptr;
    // A device key: pressed and released (stage first, then the device).
    std::function<void(std::uint32_t keyCode)> key;
    // Writes NAME.png; throws std::runtime_error when it cannot.
    std::function<void(const std::string& name)> screenshot;
    // Ends the run.
    std::function<void(int status, const std::string& reason)> finish;
  };

  static std::shared_ptr<ScriptRunner> create(platform::Loop& loop, ConsoleFeed& feed, std::vector<ScriptStep> steps,
                                              Host host);
  ~ScriptRunner();

  // Runs the first step on a later turn of the loop.
  void start();
  bool done() const { return done_; }
  // The step running now (0-based), or the number of steps when done.
  std::size_t position() const { return index_; }
  std::size_t size() const { return steps_.size(); }

 private:
  ScriptRunner(platform::Loop& loop, ConsoleFeed& feed, std::vector<ScriptStep> steps, Host host);
  void runStep();
  void next();
  void fail(int status, const std::string& why);
  void armTimeout(const ScriptStep& step);
  void clearWaits();
  void line(const std::string& text);
  bool tryTapOn(const ScriptStep& step);

  platform::Loop& loop_;
  ConsoleFeed& feed_;
  std::vector<ScriptStep> steps_;
  Host host_;
  std::size_t index_ = 0;
  bool started_ = false;
  bool done_ = false;
  std::uint64_t feedId_ = 0;
  std::vector<std::string> unread_;  // console lines kept for the next waitFor
  std::size_t unreadFrom_ = 0;       // unread_[unreadFrom_] is the first not yet read
  bool waitingForLine_ = false;
  std::uint64_t nextStepToken_ = 0;
  platform::Loop::TimerId stepTimer_ = 0;
  platform::Loop::TimerId timeoutTimer_ = 0;
  platform::ListenerHandle framePoll_;
};

}  // namespace vorn::launcher
