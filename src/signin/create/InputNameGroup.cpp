/*
 * Judges the nickname on each change and shows the verdict through the message, the glow and
 * success_. The local rules come first; a name that passes them is looked up in a table of answers
 * shared by all groups, and an unknown one starts a pause counted on frame events, after which
 * frame() sends the check. The answer's callback writes the table and then runs judge() again, so
 * the display follows the text now in the field and not the name that was asked about.
 */
#include "signin/create/InputNameGroup.h"

#include <map>
#include <set>

#include "locale/l10n.h"
#include "platform/display/GlowFilter.h"
#include "platform/display/MouseEvent.h"
#include "platform/log/DebugConsole.h"
#include "platform/loop/Loop.h"
#include "signin/create/CheckNickEvent.h"
#include "signin/create/NickRules.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::signin {

using platform::Event;

namespace {

// The server's answers of this run, by exact name (nickOk).
std::map<std::string, int>& nickOk() {
  static std::map<std::string, int> answers;
  return answers;
}

// Names whose check was sent and not yet answered.
std::set<std::string>& inFlight() {
  static std::set<std::string> names;
  return names;
}

// The code an answer carries: its non-zero "code" (a number, or a text that
// is one, as the server's scripts may send it), else 0.
int codeOf(const nlohmann::json& answer) {
  if (!answer.is_object()) return InputNameGroup::NOT_ALLOWED;
  auto it = answer.find("code");
  if (it == answer.end()) return InputNameGroup::NOT_ALLOWED;
  if (it->is_number_integer()) {
    auto v = it->get<std::int64_t>();
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : InputNameGroup::NOT_ALLOWED;
  }
  if (it->is_number()) {
    double v = it->get<double>();
    return v == static_cast<int>(v) ? static_cast<int>(v) : InputNameGroup::NOT_ALLOWED;
  }
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    try {
      std::size_t used = 0;
      // stoi stops at the first character that doesn't belong to the number, so the length it used
      // must match the whole text: "2" gives 2, while "2x" counts as not allowed.
      int v = std::stoi(s, &used);
      return used == s.size() ? v : InputNameGroup::NOT_ALLOWED;
    } catch (const std::exception&) {
      return InputNameGroup::NOT_ALLOWED;
    }
  }
  return InputNameGroup::NOT_ALLOWED;
}

std::shared_ptr<platform::GlowFilter> errorGlow() {
  return std::make_shared<platform::GlowFilter>(InputNameGroup::ERROR_COLOR, 1, 5, 5, 1, 3);
}

}  // namespace

InputNameGroup::InputNameGroup(platform::BundleManager& bundles) {
  caption_ = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(22, 0x000000, true));
  caption_->setAutoSize("left");
  caption_->setText(l10n("creator_caption"));
  addChild(caption_);

  input_ = std::make_shared<toolkit::VornTextInput>(bundles);
  input_->setWidth(WIDTH);
  input_->setHeight(FIELD_HEIGHT);
  input_->setY(FIELD_Y);
  input_->setMaxChars(MAX_CHARS);
  auto typing = toolkit::FontStyles::getDynamicOpenSans(23, 0xFFFFFF, true);
  input_->setTextFormat(typing);
  input_->setDefaultTextFormat(typing);
  input_->setPlaceholder(l10n("creator_you_callsign"));
  addChild(input_);
  inputListeners_.listen(*input_, Event::CHANGE, [this](Event&) { judge(); });
  // A click takes the glow off but leaves the message and success_ as they are.
  inputListeners_.listen(*input_, platform::MouseEvent::CLICK, [this](Event&) { input_->setFilters({}); });

  message_ = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(14, 0x000000));
  // A fixed box: the longest rule's message takes two lines, and an empty
  // message must not shrink it.
  message_->setWidth(WIDTH);
  message_->setHeight(MESSAGE_HEIGHT);
  message_->setMultiline(true);
  message_->setWordWrap(true);
  message_->setY(MESSAGE_Y);
  message_->setText(l10n("nick_enter"));
  addChild(message_);
}

InputNameGroup::~InputNameGroup() = default;

std::string InputNameGroup::nick() const { return input_ ? input_->text() : std::string(); }

void InputNameGroup::judge() {
  const std::string text = nick();
  std::string result = NickRules::check(text);
  if (result != "success") {
    showError(NickRules::messageKey(result));
    return;
  }
  input_->setFilters({});
  auto it = nickOk().find(text);
  // -1 stands for a name without an entry; it goes to the default branch, as does a kept code
  // outside 0 to 3.
  int code = it == nickOk().end() ? -1 : it->second;
  switch (code) {
    case NOT_ALLOWED:
      showError("nick_bad");
      break;
    case FREE:
      showSuccess();
      break;
    case TAKEN:
      showError("nick_exists");
      break;
    case PENDING:
      // The answer's callback will judge again, so nothing is scheduled here; success_ must still
      // drop, since the text before this one may have been a free name.
      if (inFlight().count(text)) {
        success_ = false;
        break;
      }
      // Marked while an earlier pause ran, but the text changed before it
      // was sent: nothing will answer it unless it is sent now.
      schedule(text);
      break;
    default:
      schedule(text);
      break;
  }
}

void InputNameGroup::showError(const std::string& key) {
  success_ = false;
  message_->setTextColor(ERROR_COLOR);
  message_->setText(l10n(key));
  input_->setFilters({errorGlow()});
  platform::DebugConsole::write("InputNameGroup.message: " + message_->text());
}

void InputNameGroup::showSuccess() {
  // Cleared first and set again only if the table says free for the text now in the field, so no
  // other path through here can leave it true.
  success_ = false;
  auto it = nickOk().find(nick());
  if (it == nickOk().end() || it->second != FREE) return;
  message_->setTextColor(SUCCESS_COLOR);
  message_->setText(l10n("nick_ok"));
  input_->setFilters({});
  success_ = true;
  platform::DebugConsole::write("InputNameGroup.message: " + message_->text());
}

void InputNameGroup::schedule(const std::string& text) {
  nickOk()[text] = PENDING;
  // Each call restarts the pause, even when the frame listener is already running, so the time
  // counts from the latest call.
  _check = platform::Loop::current().now();
  message_->setText("");
  success_ = false;
  if (watching_) return;
  watching_ = true;
  frames_ = listen(Event::ENTER_FRAME, [this](Event&) { frame(); });
}

void InputNameGroup::stopWatching() {
  watching_ = false;
  frames_.reset();
}

void InputNameGroup::frame() {
  if (platform::Loop::current().now() - _check < CHECK_TIME) return;
  stopWatching();
  // Read afresh, since the text may have changed after schedule() marked a name.
  const std::string text = nick();
  auto known = nickOk().find(text);
  // PENDING is left out of the codes that count as answered: schedule() gives it to a name before
  // its check is sent, so counting it would stop every first check.
  if (inFlight().count(text) ||
      (known != nickOk().end() && known->second >= NOT_ALLOWED && known->second <= TAKEN)) {
    // Asked already: the answer is kept (or on its way) for the whole run.
    platform::DebugConsole::write("InputNameGroup: no new check, the name has its answer");
    return;
  }
  // Done before the dispatch, so that an answer given during it finds the name here and can take
  // it out.
  inFlight().insert(text);
  // The callback may outlive the group, so it holds the group weakly; the tables are static and
  // get the answer even when the group is gone.
  CheckNickEvent check(CheckNickEvent::CHECK, text, [self = weak_.weak()](const std::string& nick,
                                                                          const nlohmann::json& answer) {
    int code = codeOf(answer);
    nickOk()[nick] = code;
    // Must come before judge(): with code 3 and the name still listed here, judge() would go on
    // waiting for an answer that has already come.
    inFlight().erase(nick);
    if (InputNameGroup* group = self.get(); group && !group->disposed_) group->judge();
  });
  dispatchEvent(check);
}

void InputNameGroup::dispose() {
  if (disposed_) return;
  disposed_ = true;
  stopWatching();
  inputListeners_.reset();
  for (auto* piece : {&caption_, &message_}) {
    if ((*piece)->parent() == this) removeChild(*piece);
  }
  if (input_->parent() == this) removeChild(input_);
}

std::optional<int> InputNameGroup::cachedCode(const std::string& nick) {
  auto it = nickOk().find(nick);
  if (it == nickOk().end()) return std::nullopt;
  return it->second;
}

void InputNameGroup::resetForTesting() {
  nickOk().clear();
  inFlight().clear();
}

}  // namespace vorn::signin
