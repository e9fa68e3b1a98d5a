/*
 * Reads a JSON script into steps and plays them one at a time on the loop. Script::load and
 * Script::parse build every step through readStep before any runs, so a mistake near the end stops
 * the script at once. The runner then repeats one cycle: runStep acts or sets up a wait, and next
 * drops the waits, advances the index and posts the following runStep. Console lines reach line(),
 * which matches them against a running waitFor or stores them for a later one. Callbacks hold the
 * runner weakly, so destroying it ends the script.
 */
#include "ScriptRunner.h"

#include <cctype>
#include <cmath>
#include <utility>

#include "ConsoleFeed.h"
#include "DisplayQuery.h"
#include "platform/app/Application.h"
#include "platform/app/KeyboardEvent.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/fs/FileSystem.h"
#include "platform/values/Json.h"

namespace vorn::launcher {

using nlohmann::json;
using Kind = ScriptStep::Kind;

namespace {

const char* kindName(Kind k) {
  switch (k) {
    case Kind::WaitFor: return "waitFor";
    case Kind::Sleep: return "sleep";
    case Kind::Key: return "key";
    case Kind::Tap: return "tap";
    case Kind::TapOn: return "tapOn";
    case Kind::Type: return "type";
    case Kind::Screenshot: return "screenshot";
    case Kind::Deactivate: return "deactivate";
    case Kind::Activate: return "activate";
    case Kind::Invoke: return "invoke";
    case Kind::Exit: return "exit";
  }
  return "?";
}

struct KindEntry {
  const char* name;
  Kind kind;
};
// Maps a script's keys to kinds. A new kind needs an entry here and a case in kindName, readStep
// and runStep, and in describe if it has a value worth showing.
constexpr KindEntry kKinds[] = {
    {"waitFor", Kind::WaitFor},       {"sleep", Kind::Sleep},     {"key", Kind::Key},
    {"tap", Kind::Tap},               {"tapOn", Kind::TapOn},     {"type", Kind::Type},
    {"screenshot", Kind::Screenshot}, {"deactivate", Kind::Deactivate}, {"activate", Kind::Activate},
    {"invoke", Kind::Invoke},         {"exit", Kind::Exit},
};

// Checks single values of one step and words the errors. The prefix names the source and the step
// counted from 1, so index 0 reads "step 1".
class StepReader {
 public:
  StepReader(const std::string& source, std::size_t index) : prefix_(source + ": step " + std::to_string(index + 1) + ": ") {}

  // Never returns, so code after a failed check may rely on the check having held.
  [[noreturn]] void fail(const std::string& what) const { throw ScriptError(prefix_ + what); }

  std::int64_t milliseconds(const json& v, const char* field) const {
    if (!v.is_number()) fail(std::string("\"") + field + "\" must be a number of milliseconds");
    double d = v.get<double>();
    if (!std::isfinite(d) || d < 0 || d > double(Script::kMaxMs))
      fail(std::string("\"") + field + "\" must be between 0 and " + std::to_string(Script::kMaxMs) + " ms");
    // The range is checked before rounding because llround has no defined result for a number it
    // cannot represent. Fractions round to the nearest millisecond, halves away from zero: 2.5
    // becomes 3.
    return static_cast<std::int64_t>(std::llround(d));
  }

  std::string text(const json& v, const char* field, bool allowEmpty = false) const {
    if (!v.is_string()) fail(std::string("\"") + field + "\" must be a text");
    auto s = v.get<std::string>();
    if (s.empty() && !allowEmpty) fail(std::string("\"") + field + "\" must not be empty");
    return s;
  }

  // A false value is an error instead of a step that quietly does nothing.
  void mustBeTrue(const json& v, const char* field) const {
    if (!v.is_boolean() || !v.get<bool>()) fail(std::string("\"") + field + "\" must be true");
  }

 private:
  std::string prefix_;
};

// Finds the object's single step key first, then reads its value by kind. Keys other than
// "timeout" must be in kKinds, and a second step key is refused since an object gives no
// dependable order to run two in.
ScriptStep readStep(const json& v, const std::string& source, std::size_t index) {
  StepReader r(source, index);
  if (!v.is_object()) r.fail("must be an object such as {\"sleep\": 100}");
  ScriptStep step;
  const KindEntry* found = nullptr;
  for (auto it = v.begin(); it != v.end(); ++it) {
    // Set aside until the kind is known; it is checked at the end. An object holding nothing but a
    // timeout therefore ends as "no step in the object".
    if (it.key() == "timeout") continue;
    const KindEntry* entry = nullptr;
    for (const auto& k : kKinds)
      if (it.key() == k.name) entry = &k;
    if (!entry) r.fail("unknown step " + platform::toJsonText(it.key()));
    if (found) r.fail(std::string("one step per object (\"") + found->name + "\" and \"" + entry->name + "\")");
    found = entry;
  }
  if (!found) r.fail("no step in the object");
  step.kind = found->kind;
  const json& value = v.at(found->name);

  switch (step.kind) {
    case Kind::WaitFor:
      step.text = r.text(value, "waitFor");
      break;
    case Kind::Sleep:
      step.ms = r.milliseconds(value, "sleep");
      break;
    case Kind::Key: {
      auto name = r.text(value, "key");
      if (name == "back")
        step.keyCode = platform::KeyboardEvent::BACK;
      else if (name == "menu")
        step.keyCode = platform::KeyboardEvent::MENU;
      else if (name == "search")
        step.keyCode = platform::KeyboardEvent::SEARCH;
      else
        r.fail("\"key\" must be one of back, menu, search");
      // Kept only for describe(); what gets sent is keyCode.
      step.text = name;
      break;
    }
    case Kind::Tap: {
      if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        r.fail("\"tap\" must be [X, Y] in screen pixels");
      step.x = value[0].get<double>();
      step.y = value[1].get<double>();
      if (!std::isfinite(step.x) || !std::isfinite(step.y) || step.x < 0 || step.y < 0)
        r.fail("\"tap\" must be [X, Y] in screen pixels");
      break;
    }
    case Kind::TapOn:
      step.text = r.text(value, "tapOn");
      break;
    case Kind::Type:
      step.text = r.text(value, "type");
      break;
    case Kind::Screenshot:
      step.text = r.text(value, "screenshot");
      if (!Script::isValidScreenshotName(step.text))
        r.fail("\"screenshot\" must be a plain file name (letters, digits, '_', '-', '.'), without \".png\"");
      break;
    case Kind::Deactivate:
      r.mustBeTrue(value, "deactivate");
      break;
    case Kind::Activate:
      r.mustBeTrue(value, "activate");
      break;
    case Kind::Invoke: {
      if (!value.is_object()) r.fail("\"invoke\" must be {\"reason\": TEXT, \"arguments\": [...]}");
      for (auto it = value.begin(); it != value.end(); ++it)
        if (it.key() != "reason" && it.key() != "arguments")
          r.fail("\"invoke\" has an unknown field " + platform::toJsonText(it.key()));
      // Must come before value["reason"]: on a const JSON object, operator[] requires the key to
      // exist.
      if (!value.contains("reason")) r.fail("\"invoke\" needs a \"reason\"");
      // The one text that may be empty; every other step refuses an empty string.
      step.text = r.text(value["reason"], "reason", true);
      if (value.contains("arguments")) {
        if (!value["arguments"].is_array()) r.fail("\"arguments\" must be a list");
        step.arguments = value["arguments"];
      }
      break;
    }
    case Kind::Exit:
      // The range is that of a POSIX exit status, which reaches the parent process as eight bits.
      if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 255)
        r.fail("\"exit\" must be a status from 0 to 255");
      step.status = value.get<int>();
      break;
  }

  if (v.contains("timeout")) {
    if (step.kind != Kind::WaitFor && step.kind != Kind::TapOn)
      r.fail("\"timeout\" belongs to waitFor and tapOn only");
    step.timeoutMs = r.milliseconds(v["timeout"], "timeout");
  }
  return step;
}

// A step's text as a message quotes it: whole up to kShownText bytes,
// otherwise its start (cut where a character begins) and its length, so a
// failed step of a long text is one line, not the text again.
constexpr std::size_t kShownText = 40;
std::string shortText(const std::string& text) {
  if (text.size() <= kShownText) return platform::toJsonText(text);
  // Moves back over UTF-8 continuation bytes (10xxxxxx). If a character takes bytes 39 and 40, the
  // cut goes from 40 to 39 and that character is left out whole.
  std::size_t cut = kShownText;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return platform::toJsonText(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

// Names the step for messages, counted from 1: a sleep of 100 at index 0 gives "step 1 (sleep
// 100)".
std::string ScriptStep::describe(std::size_t index) const {
  std::string s = "step " + std::to_string(index + 1) + " (" + kindName(kind);
  switch (kind) {
    case Kind::WaitFor:
    case Kind::TapOn:
    case Kind::Type:
    case Kind::Screenshot:
    case Kind::Invoke:
      s += " " + shortText(text);
      break;
    case Kind::Key:
      s += " " + text;
      break;
    case Kind::Sleep:
      s += " " + std::to_string(ms);
      break;
    case Kind::Tap:
      s += " " + platform::toJsonText(json::array({x, y}));
      break;
    case Kind::Exit:
      s += " " + std::to_string(status);
      break;
    // Deactivate and activate carry no value to show.
    default:
      break;
  }
  return s + ")";
}

std::vector<ScriptStep> Script::parse(std::string_view text, const std::string& sourceName) {
  // Copying and printing JSON values recurse; arguments of invoke are the
  // only place a script nests, and never deeply.
  json value;
  try {
    value = platform::parseJson(text, kMaxNesting);
  } catch (const platform::JsonError& e) {
    throw ScriptError(sourceName + ": " + e.what());
  }
  if (!value.is_array()) throw ScriptError(sourceName + ": a script is a JSON array of steps");
  std::vector<ScriptStep> steps;
  steps.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) steps.push_back(readStep(value[i], sourceName, i));
  return steps;
}

// Read failures and parse failures both leave as ScriptError with the path in front, so the caller
// can print the message as it stands.
std::vector<ScriptStep> Script::load(const std::string& path) {
  std::string text;
  try {
    text = platform::FileSystem::readFile(path);
  } catch (const std::exception& e) {
    throw ScriptError(path + ": cannot read the script: " + e.what());
  }
  return parse(text, path);
}

bool Script::usesScreenshots(const std::vector<ScriptStep>& steps) {
  for (const auto& s : steps)
    if (s.kind == Kind::Screenshot) return true;
  return false;
}

bool Script::isValidScreenshotName(const std::string& name) {
  // With '/' not allowed and no leading dot, a name cannot leave the screenshots folder: "../a" is
  // refused, "a.b-1" is accepted. The caller appends ".png".
  if (name.empty() || name.size() > 100 || name.front() == '.') return false;
  // Unsigned, because isalnum is undefined for negative values, which a plain char may hold for
  // bytes above 127.
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

// --- Running

std::shared_ptr<ScriptRunner> ScriptRunner::create(platform::Loop& loop, ConsoleFeed& feed,
                                                   std::vector<ScriptStep> steps, Host host) {
  // The runner has to be owned by a shared_ptr: weak_from_this() would otherwise be empty, and
  // every callback would do nothing.
  return std::shared_ptr<ScriptRunner>(new ScriptRunner(loop, feed, std::move(steps), std::move(host)));
}

ScriptRunner::ScriptRunner(platform::Loop& loop, ConsoleFeed& feed, std::vector<ScriptStep> steps, Host host)
    : loop_(loop), feed_(feed), steps_(std::move(steps)), host_(std::move(host)) {}

ScriptRunner::~ScriptRunner() {
  clearWaits();
  // A feedId_ of 0 means not registered, as the feed's ids start at 1. The feed must still exist
  // here.
  if (feedId_) feed_.remove(feedId_);
}

void ScriptRunner::start() {
  if (started_) return;
  started_ = true;
  std::weak_ptr<ScriptRunner> weak = weak_from_this();
  // Lines are kept from the start of the run, so the first waitFor sees
  // what the launcher wrote before the script got its first turn.
  feedId_ = feed_.add([weak](const std::string& text) {
    if (auto self = weak.lock()) self->line(text);
  });
  stepTimer_ = loop_.scheduleTimer(0, [weak] {
    if (auto self = weak.lock()) {
      // The timer has fired, so its id is forgotten before clearWaits() could cancel it.
      self->stepTimer_ = 0;
      self->runStep();
    }
  });
}

// Drops whatever the current step was waiting for: its timers, its frame listener, a posted step
// and the wait for a line. Each way out of a step passes through here, so nothing left from one
// step can act on the next.
void ScriptRunner::clearWaits() {
  if (stepTimer_) loop_.cancelTimer(stepTimer_);
  if (timeoutTimer_) loop_.cancelTimer(timeoutTimer_);
  stepTimer_ = timeoutTimer_ = 0;
  ++nextStepToken_;  // a posted next step that is still to come does nothing
  framePoll_.reset();
  waitingForLine_ = false;
}

void ScriptRunner::next() {
  clearWaits();
  ++index_;
  std::weak_ptr<ScriptRunner> weak = weak_from_this();
  // Each step gets a turn of its own, so what the previous one caused (a
  // click handler's timers, posted work) has started before it runs. The
  // turn is a post, not a timer of 0 ms: the loop runs timers that fall due
  // while it runs timers in the same pass, so a script of instant steps
  // chained by timers would run to its end in one pass, with no frame drawn
  // and the run's time-out (itself a timer) unable to end it.
  const std::uint64_t token = nextStepToken_;
  loop_.post([weak, token] {
    auto self = weak.lock();
    // The token was taken after clearWaits() raised it. If clearWaits() runs again before this
    // turn comes, say from 5 to 6, the post still holds 5 and does nothing.
    if (self && self->nextStepToken_ == token) self->runStep();
  });
}

// Ends the script and asks the host to end the run. index_ stays on the failed step so that the
// message can name it; calls are made only while a step is current, which keeps steps_[index_] in
// range.
void ScriptRunner::fail(int status, const std::string& why) {
  clearWaits();
  done_ = true;
  if (feedId_) {
    feed_.remove(feedId_);
    feedId_ = 0;
  }
  // The leading "script " is what run() looks for to tell that a step ended the run.
  if (host_.finish) host_.finish(status, "script " + steps_[index_].describe(index_) + ": " + why);
}

void ScriptRunner::armTimeout(const ScriptStep& step) {
  // Without a timeout the step waits with no limit of its own. A timeout of 0 is a real limit,
  // because the optional is tested and not the number.
  if (!step.timeoutMs) return;
  std::weak_ptr<ScriptRunner> weak = weak_from_this();
  std::int64_t ms = *step.timeoutMs;
  timeoutTimer_ = loop_.scheduleTimer(ms, [weak, ms] {
    if (auto self = weak.lock()) {
      self->timeoutTimer_ = 0;
      // Status 3 equals LauncherOptions::kTimeout, as the 1 passed to fail() elsewhere equals
      // kFailure.
      self->fail(3, "timed out after " + std::to_string(ms) + " ms");
    }
  });
}

void ScriptRunner::line(const std::string& text) {
  if (done_) return;
  if (waitingForLine_ && text.find(steps_[index_].text) != std::string::npos) {
    unread_.clear();
    unreadFrom_ = 0;
    // This also resets waitingForLine_, so lines that arrive before the next step gets its turn
    // are stored and not lost.
    next();
    return;
  }
  // Until a wait is running, lines wait for it; once one runs, what it
  // passed over is behind the stream's read position.
  if (!waitingForLine_) unread_.push_back(text);
}

// Taps the named object if it is visible now. False means "not yet": the caller goes on waiting
// and tries again after a later frame.
bool ScriptRunner::tryTapOn(const ScriptStep& step) {
  if (!host_.stage) return false;
  auto target = findVisible(*host_.stage, step.text);
  if (!target) return false;
  auto bounds = target->getBounds(host_.stage);
  // The bounds are in the stage's coordinates, so x 100 with width 40 taps at 120. An object with
  // empty bounds has no centre, and its own origin is tapped instead.
  platform::Point at = bounds.isEmpty() ? target->localToGlobal({0, 0})
                                        : platform::Point{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
  host_.stage->pointerMove(at.x, at.y);
  host_.stage->pointerDown(at.x, at.y);
  host_.stage->pointerUp(at.x, at.y);
  return true;
}

// Runs the current step. A case that breaks is finished and falls through to next() at the end; a
// case that returns is either waiting, with a callback that will call next() later, or has ended
// the script.
void ScriptRunner::runStep() {
  if (done_) return;
  // Past the last step only the script is over. The host is not told to finish, so the application
  // keeps running, and the listener is removed so that lines no longer pile up in unread_.
  if (index_ >= steps_.size()) {
    done_ = true;
    unread_.clear();
    unreadFrom_ = 0;
    if (feedId_) {
      feed_.remove(feedId_);
      feedId_ = 0;
    }
    return;
  }
  const ScriptStep& step = steps_[index_];
  std::weak_ptr<ScriptRunner> weak = weak_from_this();
  auto& app = platform::Application::instance();
  try {
    switch (step.kind) {
      case Kind::WaitFor: {
        // The read position moves on instead of the lines before it being
        // erased, so many waits over many lines cost their number, not its
        // square.
        for (std::size_t i = unreadFrom_; i < unread_.size(); ++i) {
          if (unread_[i].find(step.text) != std::string::npos) {
            // With lines A, B and C stored, a wait for B moves this to 2, so the next waitFor
            // starts at C and cannot match A or B again.
            unreadFrom_ = i + 1;
            if (unreadFrom_ == unread_.size()) {
              unread_.clear();
              unreadFrom_ = 0;
            }
            next();
            return;
          }
        }
        // No stored line matched, so all of them count as passed over. From here line() tests new
        // ones as they arrive.
        unread_.clear();
        unreadFrom_ = 0;
        waitingForLine_ = true;
        armTimeout(step);
        return;
      }
      case Kind::Sleep:
        stepTimer_ = loop_.scheduleTimer(step.ms, [weak] {
          if (auto self = weak.lock()) {
            self->stepTimer_ = 0;
            self->next();
          }
        });
        return;
      case Kind::Key:
        if (host_.key) host_.key(step.keyCode);
        break;
      case Kind::Tap:
        if (!host_.stage) return fail(1, "there is no screen to tap");
        host_.stage->pointerMove(step.x, step.y);
        host_.stage->pointerDown(step.x, step.y);
        host_.stage->pointerUp(step.x, step.y);
        break;
      case Kind::TapOn:
        // An object already on screen is tapped at once. Otherwise the search is repeated at every
        // EXIT_FRAME until it succeeds or the timeout fires.
        if (tryTapOn(step)) break;
        armTimeout(step);
        framePoll_ = loop_.frames().listen(platform::Event::EXIT_FRAME, [weak](platform::Event&) {
          auto self = weak.lock();
          if (!self || self->done_) return;
          // index_ still points at this step, because leaving the step drops this listener in
          // clearWaits().
          if (self->tryTapOn(self->steps_[self->index_])) self->next();
        });
        return;
      case Kind::Type: {
        // With nothing focused, or something other than a text field, the cast gives null and the
        // step fails instead of typing into nowhere.
        auto* field = host_.stage ? dynamic_cast<platform::TextField*>(host_.stage->focus()) : nullptr;
        if (!field || field->type() != "input") return fail(1, "no input text field has the focus");
        host_.stage->textInput(step.text);
        break;
      }
      case Kind::Screenshot:
        if (!host_.screenshot) return fail(1, "no screenshots folder was given");
        host_.screenshot(step.text);
        break;
      case Kind::Deactivate:
        app.deactivate();
        break;
      case Kind::Activate:
        app.activate();
        break;
      case Kind::Invoke:
        app.invoke(step.text, step.arguments);
        break;
      case Kind::Exit:
        clearWaits();
        done_ = true;
        // The reason is left empty, as an exit step is a planned end and not a failure to explain.
        if (host_.finish) host_.finish(step.status, {});
        return;
    }
  } catch (const std::exception& e) {
    // Errors of the application's own handlers are its uncaught errors, as
    // on a device; only the script's own actions (a screenshot) end the run.
    if (step.kind == Kind::Screenshot) return fail(1, e.what());
    // The step then counts as done and the script moves on to the next one.
    loop_.reportUncaught(std::current_exception());
  }
  if (!done_) next();
}

}  // namespace vorn::launcher
