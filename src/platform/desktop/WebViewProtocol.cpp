/*
 * Translates between single lines of JSON and the typed events and commands exchanged with a web
 * view helper. Both parsers work alike: parseObject checks the line, the "event" or "cmd" text
 * picks the kind, and small field readers check and copy what that kind needs. The first check
 * that fails puts its reason in why and the parser returns nullopt, so a half-filled result does
 * not get out. Fields a kind does not use are ignored. The encoders write the same field names but
 * check no limits.
 */
#include "platform/desktop/WebViewProtocol.h"

#include <limits>

#include "platform/values/Json.h"

namespace vorn::platform::desktop {

namespace {

using Json = nlohmann::json;

// Messages are flat objects; anything nested is refused while parsing.
constexpr int kMaxDepth = 1;

// Returns false so that a check can report and leave in one statement. why may be null when the
// caller does not want the reason.
bool fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

bool parseObject(std::string_view line, Json& out, std::string* why) {
  // The length is checked before parsing, so an oversized line costs no parsing work.
  if (line.size() > WebViewProtocol::MAX_LINE) return fail(why, "line too long");
  try {
    out = parseJson(line, kMaxDepth);
  } catch (const JsonError& e) {
    return fail(why, e.what());
  }
  if (!out.is_object()) return fail(why, "not an object");
  return true;
}

// max counts bytes of the decoded UTF-8 text, not characters: "é" takes 2. An empty text passes,
// and out is left alone on failure.
bool text(const Json& o, const char* name, std::size_t max, std::string& out, std::string* why) {
  auto it = o.find(name);
  if (it == o.end() || !it->is_string()) return fail(why, std::string("no text \"") + name + "\"");
  const auto& s = it->get_ref<const std::string&>();
  if (s.size() > max) return fail(why, std::string("\"") + name + "\" too long");
  out = s;
  return true;
}

bool address(const Json& o, std::string& out, std::string* why) {
  if (!text(o, "url", WebViewProtocol::MAX_URL, out, why)) return false;
  // A JSON escape such as \n decodes to byte 0x0A without a parse error, so the decoded text is
  // checked. The loop variable is unsigned because bytes from 0x80 up could otherwise be negative,
  // fall below 0x20 and make UTF-8 addresses fail.
  for (unsigned char c : out)
    if (c < 0x20 || c == 0x7F) return fail(why, "control character in \"url\"");
  return true;
}

// Takes a JSON true or false and nothing else; 1 or "true" is refused.
bool flag(const Json& o, const char* name, bool& out, std::string* why) {
  auto it = o.find(name);
  if (it == o.end() || !it->is_boolean()) return fail(why, std::string("no flag \"") + name + "\"");
  out = it->get<bool>();
  return true;
}

// A number written as 5.0 is a float and is refused. max must not be negative, because it is cast
// to unsigned below. On a range error out may already be overwritten, so callers must go by the
// return value.
bool integer(const Json& o, const char* name, std::int64_t min, std::int64_t max, std::int64_t& out,
             std::string* why) {
  auto it = o.find(name);
  if (it == o.end() || !it->is_number_integer()) return fail(why, std::string("no integer \"") + name + "\"");
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    // Compared while still unsigned: 18446744073709551615 cast first would become -1 and could
    // pass a range that allows negative numbers.
    if (u > static_cast<std::uint64_t>(max)) return fail(why, std::string("\"") + name + "\" out of range");
    out = static_cast<std::int64_t>(u);
  } else {
    out = it->get<std::int64_t>();
  }
  if (out < min || out > max) return fail(why, std::string("\"") + name + "\" out of range");
  return true;
}

}  // namespace

std::optional<WebViewProtocol::HelperEvent> WebViewProtocol::parseEvent(std::string_view line, std::string* why) {
  Json o;
  if (!parseObject(line, o, why)) return std::nullopt;
  std::string name;
  if (!text(o, "event", 64, name, why)) return std::nullopt;
  HelperEvent e;
  // Starts false because each branch below sets it.
  bool ok = false;
  if (name == "ready") {
    e.kind = HelperEvent::Kind::Ready;
    std::int64_t v = 0;
    // The upper bound makes the cast to int lossless. The number is handed on as it is; no version
    // is compared here.
    ok = integer(o, "protocol", 0, std::numeric_limits<int>::max(), v, why);
    e.protocol = static_cast<int>(v);
  } else if (name == "locationChanging") {
    e.kind = HelperEvent::Kind::LocationChanging;
    ok = address(o, e.url, why);
  } else if (name == "locationChange" || name == "complete") {
    // Both events carry the same fields and differ in kind alone.
    e.kind = name == "complete" ? HelperEvent::Kind::Complete : HelperEvent::Kind::LocationChange;
    ok = address(o, e.url, why) && flag(o, "canGoBack", e.canGoBack, why);
  } else if (name == "loadFailed") {
    e.kind = HelperEvent::Kind::LoadFailed;
    ok = address(o, e.url, why) && text(o, "message", MAX_TEXT, e.text, why);
  } else if (name == "key") {
    e.kind = HelperEvent::Kind::Key;
    ok = text(o, "key", 16, e.key, why);
    // The key must be one of these three names, so a caller can rely on the set.
    if (ok && e.key != "back" && e.key != "menu" && e.key != "search") ok = fail(why, "unknown key");
  } else if (name == "fatal") {
    e.kind = HelperEvent::Kind::Fatal;
    ok = text(o, "message", MAX_TEXT, e.text, why);
  } else {
    ok = fail(why, "unknown event");
  }
  if (!ok) return std::nullopt;
  return e;
}

std::optional<WebViewProtocol::Command> WebViewProtocol::parseCommand(std::string_view line, std::string* why) {
  Json o;
  if (!parseObject(line, o, why)) return std::nullopt;
  std::string name;
  if (!text(o, "cmd", 64, name, why)) return std::nullopt;
  Command c;
  // Starts true, unlike in parseEvent, because "back" and "close" have no fields to check.
  bool ok = true;
  if (name == "load") {
    c.kind = Command::Kind::Load;
    ok = address(o, c.url, why);
  } else if (name == "place") {
    c.kind = Command::Kind::Place;
    std::int64_t x = 0, y = 0, w = 0, h = 0, parent = 0;
    // The chain stops at the first bad field, and why names that one. Width and height may be 0
    // but not negative. parent stops at the signed 64-bit maximum because integer() delivers a
    // signed value.
    ok = integer(o, "x", -MAX_COORDINATE, MAX_COORDINATE, x, why) &&
         integer(o, "y", -MAX_COORDINATE, MAX_COORDINATE, y, why) &&
         integer(o, "width", 0, MAX_COORDINATE, w, why) && integer(o, "height", 0, MAX_COORDINATE, h, why) &&
         flag(o, "visible", c.visible, why) &&
         integer(o, "parent", 0, std::numeric_limits<std::int64_t>::max(), parent, why);
    // These copies run even after a failed check; c is then thrown away below.
    c.x = static_cast<int>(x);
    c.y = static_cast<int>(y);
    c.width = static_cast<int>(w);
    c.height = static_cast<int>(h);
    c.parent = static_cast<std::uint64_t>(parent);
  } else if (name == "back") {
    c.kind = Command::Kind::Back;
  } else if (name == "script") {
    c.kind = Command::Kind::Script;
    ok = text(o, "source", MAX_SCRIPT, c.source, why);
  } else if (name == "close") {
    c.kind = Command::Kind::Close;
  } else {
    ok = fail(why, "unknown command");
  }
  if (!ok) return std::nullopt;
  return c;
}

// Writes the fields parseEvent asks for, by kind. A url or message over the limits is still
// written here, and parseEvent would then refuse the line.
std::string WebViewProtocol::encode(const HelperEvent& e) {
  Json o;
  switch (e.kind) {
    case HelperEvent::Kind::Ready:
      o = {{"event", "ready"}, {"protocol", e.protocol}};
      break;
    case HelperEvent::Kind::LocationChanging:
      o = {{"event", "locationChanging"}, {"url", e.url}};
      break;
    case HelperEvent::Kind::LocationChange:
      o = {{"event", "locationChange"}, {"url", e.url}, {"canGoBack", e.canGoBack}};
      break;
    case HelperEvent::Kind::Complete:
      o = {{"event", "complete"}, {"url", e.url}, {"canGoBack", e.canGoBack}};
      break;
    case HelperEvent::Kind::LoadFailed:
      o = {{"event", "loadFailed"}, {"url", e.url}, {"message", e.text}};
      break;
    case HelperEvent::Kind::Key:
      o = {{"event", "key"}, {"key", e.key}};
      break;
    case HelperEvent::Kind::Fatal:
      o = {{"event", "fatal"}, {"message", e.text}};
      break;
  }
  // The line break ends the message. JSON escapes line breaks inside texts, so a message text
  // cannot cut its own line in two.
  return toJsonText(o) + "\n";
}

std::string WebViewProtocol::encode(const Command& c) {
  Json o;
  switch (c.kind) {
    case Command::Kind::Load:
      o = {{"cmd", "load"}, {"url", c.url}};
      break;
    case Command::Kind::Place:
      // parent is unsigned here, so a value above the signed 64-bit maximum is written but refused
      // by parseCommand.
      o = {{"cmd", "place"}, {"x", c.x},           {"y", c.y},          {"width", c.width},
           {"height", c.height}, {"visible", c.visible}, {"parent", c.parent}};
      break;
    case Command::Kind::Back:
      // The outer braces hold one name and value pair, which makes an object; with a single pair
      // of braces the result would be an array of two texts.
      o = {{"cmd", "back"}};
      break;
    case Command::Kind::Script:
      o = {{"cmd", "script"}, {"source", c.source}};
      break;
    case Command::Kind::Close:
      o = {{"cmd", "close"}};
      break;
  }
  return toJsonText(o) + "\n";
}

}  // namespace vorn::platform::desktop
