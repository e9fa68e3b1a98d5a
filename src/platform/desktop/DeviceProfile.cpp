/*
 * Turns a JSON description of a device into a DeviceProfile and applies such a profile to the
 * application. Data passes through load, parse and fromJson in turn: the file becomes text, the
 * text a JSON value, and the value a profile, with one Reader checking each part as it is
 * converted. Input that breaks a rule throws DeviceProfileError, naming the source and, below the
 * top level, the path of the field. The application changes only in installDeviceProfile, so a
 * refused profile leaves it as it was.
 */
#include "platform/desktop/DeviceProfile.h"

#include <cmath>
#include <initializer_list>

#include "platform/app/Application.h"
#include "platform/desktop/ProfileNativeHalf.h"
#include "platform/fs/FileSystem.h"
#include "platform/values/Json.h"

namespace vorn::platform::desktop {

namespace {

using nlohmann::json;

// Field paths in messages read like the file: screen.width,
// extensions["com.x"].calls["NAME"].status[0].code. Keys are shown as JSON
// strings so odd characters cannot garble the message.
std::string keyPath(const std::string& parent, const std::string& key) {
  return parent + "[" + toJsonText(key) + "]";
}

// Holds nothing but the source name. The path travels as an argument, so the methods keep no
// position between calls, and the first broken rule ends the whole read by throwing.
class Reader {
 public:
  explicit Reader(std::string source) : source_(std::move(source)) {}

  // Never returns, which is why callers go on to use the value right after a check. An empty path
  // means the top level and is left out of the message.
  [[noreturn]] void fail(const std::string& path, const std::string& what) const {
    throw DeviceProfileError(source_ + ": " + (path.empty() ? "" : path + ": ") + what);
  }

  const json& object(const json& v, const std::string& path) const {
    if (!v.is_object()) fail(path, "must be an object");
    return v;
  }

  // Expects obj to be an object already; callers check that first.
  void onlyFields(const json& obj, const std::string& path, std::initializer_list<const char*> allowed) const {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      bool known = false;
      for (const char* a : allowed) known = known || it.key() == a;
      if (!known) fail(path, "unknown field " + toJsonText(it.key()));
    }
  }

  int screenSide(const json& v, const std::string& path) const {
    if (!v.is_number_integer() && !v.is_number_unsigned())
      fail(path, "must be a whole number of pixels");
    // An unsigned number too big for int64 turns negative here (18446744073709551615 becomes -1)
    // and is then refused by the lower bound. 1080.0 never gets this far, as it is stored as a
    // floating-point number.
    auto n = v.get<std::int64_t>();
    if (n < 1 || n > DeviceProfile::kMaxScreenSide)
      fail(path, "must be between 1 and " + std::to_string(DeviceProfile::kMaxScreenSide));
    return static_cast<int>(n);
  }

  double dpi(const json& v, const std::string& path) const {
    if (!v.is_number()) fail(path, "must be a number");
    double d = v.get<double>();
    // The finite test is needed because NaN compares false with both bounds and would pass them.
    if (!std::isfinite(d) || d < DeviceProfile::kMinDpi || d > DeviceProfile::kMaxDpi)
      fail(path, "must be between " + std::to_string(static_cast<int>(DeviceProfile::kMinDpi)) + " and " +
                     std::to_string(static_cast<int>(DeviceProfile::kMaxDpi)) + " dots per inch");
    return d;
  }

  std::vector<StatusAnswer> statusList(const json& v, const std::string& path) const {
    if (!v.is_array()) fail(path, "must be a list");
    std::vector<StatusAnswer> out;
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(status(v[i], path + "[" + std::to_string(i) + "]"));
    return out;
  }

  std::string text(const json& v, const std::string& path) const {
    if (!v.is_string()) fail(path, "must be a text");
    return v.get<std::string>();
  }

  StatusAnswer status(const json& v, const std::string& path) const {
    object(v, path);
    onlyFields(v, path, {"code", "level", "delayMs"});
    StatusAnswer s;
    auto code = v.find("code");
    if (code == v.end()) fail(path, "missing field \"code\"");
    s.code = text(*code, path + ".code");
    // A null level counts as absent. Other values that are not text keep their JSON spelling, so 3
    // becomes "3".
    if (auto level = v.find("level"); level != v.end() && !level->is_null())
      s.level = level->is_string() ? level->get<std::string>() : toJsonText(*level);
    if (auto delay = v.find("delayMs"); delay != v.end()) {
      if (!delay->is_number_integer() && !delay->is_number_unsigned())
        fail(path + ".delayMs", "must be a whole number of milliseconds");
      constexpr auto max = DeviceProfile::kMaxDelayMs;
      // Each number is compared in the type it is stored in, so a huge unsigned value is not first
      // wrapped into a negative one. Once it is in range, the conversion to int64 below keeps its
      // value.
      bool inRange = delay->is_number_unsigned()
                         ? delay->get<std::uint64_t>() <= static_cast<std::uint64_t>(max)
                         : delay->get<std::int64_t>() >= 0 && delay->get<std::int64_t>() <= max;
      if (!inRange) fail(path + ".delayMs", "must be between 0 and " + std::to_string(max));
      s.delayMs = delay->get<std::int64_t>();
    }
    return s;
  }

  // Any one of these keys makes an object the long form; everything else is itself the result.
  // {"ok":true} is returned as it stands, while a result that has its own "status" key must be
  // wrapped as {"result":{"status":1}}. Inside byFirstArg, an object with only a "byFirstArg" key
  // is a plain result too.
  static bool isLongForm(const json& v, bool nested) {
    return v.is_object() && (v.contains("result") || v.contains("status") || (!nested && v.contains("byFirstArg")));
  }

  // nested: an entry of byFirstArg, which cannot branch again.
  CallAnswer call(const json& v, const std::string& path, bool nested = false) const {
    CallAnswer c;
    if (!isLongForm(v, nested)) {
      c.result = v;
      return c;
    }
    if (nested)
      onlyFields(v, path, {"result", "status"});
    else
      onlyFields(v, path, {"result", "status", "byFirstArg"});
    if (auto r = v.find("result"); r != v.end()) c.result = *r;
    if (auto st = v.find("status"); st != v.end()) c.status = statusList(*st, path + ".status");
    // Reached with a value only at the outer level: for a nested entry onlyFields has refused this
    // key already, so the recursion goes one step deep.
    if (auto by = v.find("byFirstArg"); by != v.end()) {
      object(*by, path + ".byFirstArg");
      for (auto it = by->begin(); it != by->end(); ++it)
        c.byFirstArg.emplace(it.key(), call(it.value(), keyPath(path + ".byFirstArg", it.key()), true));
    }
    return c;
  }

  ExtensionAnswers extension(const json& v, const std::string& path) const {
    object(v, path);
    onlyFields(v, path, {"calls", "default", "startStatus"});
    ExtensionAnswers e;
    if (auto st = v.find("startStatus"); st != v.end()) e.startStatus = statusList(*st, path + ".startStatus");
    if (auto calls = v.find("calls"); calls != v.end()) {
      object(*calls, path + ".calls");
      for (auto it = calls->begin(); it != calls->end(); ++it)
        e.calls.emplace(it.key(), call(it.value(), keyPath(path + ".calls", it.key())));
    }
    // Taken literally, unlike the entries of calls: {"result":1} here stays an object with a
    // "result" key.
    if (auto d = v.find("default"); d != v.end()) e.defaultResult = *d;
    return e;
  }

 private:
  std::string source_;
};

}  // namespace

DeviceProfile DeviceProfile::fromJson(const json& value, const std::string& sourceName) {
  Reader r(sourceName);
  r.object(value, "");
  DeviceProfile p;
  // Walking the keys that are present catches unknown ones in the same pass and leaves absent
  // fields at the struct's defaults. Keys come in sorted order, so of several mistakes the one
  // reported need not be the first in the file.
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    if (key == "screen") {
      r.object(v, "screen");
      r.onlyFields(v, "screen", {"width", "height", "dpi"});
      // Each part of the screen is optional by itself: {"width":720} leaves height and dpi at
      // their defaults.
      if (auto w = v.find("width"); w != v.end()) p.screenWidth = r.screenSide(*w, "screen.width");
      if (auto h = v.find("height"); h != v.end()) p.screenHeight = r.screenSide(*h, "screen.height");
      if (auto d = v.find("dpi"); d != v.end()) p.screenDpi = r.dpi(*d, "screen.dpi");
    } else if (key == "manufacturer") {
      p.manufacturer = r.text(v, "manufacturer");
    } else if (key == "extensions") {
      r.object(v, "extensions");
      for (auto e = v.begin(); e != v.end(); ++e) {
        if (e.key().empty()) r.fail("extensions", "an extension id is empty");
        p.extensions.emplace(e.key(), r.extension(e.value(), keyPath("extensions", e.key())));
      }
    } else if (key == "description") {
      // Checked to be text, then dropped: the profile does not keep it.
      r.text(v, "description");
    } else {
      // A typo must not pass for a device that simply lacks the field.
      r.fail("", "unknown field " + toJsonText(key) +
                     " (known: \"screen\", \"manufacturer\", \"extensions\", \"description\")");
    }
  }
  return p;
}

DeviceProfile DeviceProfile::parse(std::string_view text, const std::string& sourceName) {
  // Copying and printing JSON values recurse; a bound on nesting keeps a
  // hostile file from exhausting the stack.
  json value;
  try {
    value = platform::parseJson(text, kMaxNesting);
  } catch (const platform::JsonError& e) {
    throw DeviceProfileError(sourceName + ": " + e.what());
  }
  // Outside the try block because errors from here carry the source name already.
  return fromJson(value, sourceName);
}

DeviceProfile DeviceProfile::load(const std::string& path) {
  std::string text;
  // Covers only the read, so that a parse error is not reported as an unreadable file.
  try {
    text = FileSystem::readFile(path);
  } catch (const std::exception& e) {
    throw DeviceProfileError(path + ": cannot read the device profile: " + e.what());
  }
  return parse(text, path);
}

// Checks no ranges itself; it relies on the limits fromJson applied, so a profile filled in by
// hand must keep to them.
void installDeviceProfile(const DeviceProfile& profile) {
  auto& app = Application::instance();
  app.setScreenDpi(profile.screenDpi);
  app.setScreenResolution(profile.screenWidth, profile.screenHeight);
  app.setManufacturer(profile.manufacturer);
  registerProfileHalves(profile);
}

}  // namespace vorn::platform::desktop
