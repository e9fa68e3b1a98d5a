/*
 * Looks up named settings, first in the environment and then in a JSON object kept for the whole
 * process. getString() is the common path: getInteger() parses its text, and orvsAppId() adds a
 * range check to that. The file is read at the first lookup that the environment does not answer,
 * or when a reload is asked for.
 */
#include "startup/BuildSettings.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/fs/FileSystem.h"
#include "platform/values/Json.h"
#include "core/Tracer.h"

namespace vorn::startup {

namespace {

struct State {
  // Tells that a read was tried, not that it succeeded.
  bool loaded = false;
  nlohmann::json values = nlohmann::json::object();
};

State& state() {
  static State s;
  return s;
}

void loadFile(const std::filesystem::path& file) {
  State& s = state();
  // Set before anything can fail, so a missing or malformed file is logged once and not read again
  // at every lookup.
  s.loaded = true;
  // Old values are cleared first, so a reload that fails leaves none of them behind.
  s.values = nlohmann::json::object();
  if (!platform::FileSystem::exists(file)) {
    core::Tracer::add("BuildSettings: no settings file at " + file.string() + "; only the environment is used");
    return;
  }
  try {
    auto parsed = nlohmann::json::parse(platform::FileSystem::readFile(file));
    if (!parsed.is_object()) {
      core::Tracer::add("BuildSettings: " + file.string() + " is not a JSON object; only the environment is used");
      return;
    }
    s.values = std::move(parsed);
  } catch (const nlohmann::json::parse_error& e) {
    // Only the position: the parser's own message quotes the text around the
    // fault, which may be the secret.
    core::Tracer::add("BuildSettings: " + file.string() + " is not valid JSON (at byte " + std::to_string(e.byte) +
                "); only the environment is used");
  } catch (const std::exception& e) {
    core::Tracer::add("BuildSettings: " + file.string() + " was not read:", e.what());
  }
}

const nlohmann::json& fileValues() {
  if (!state().loaded) loadFile(platform::FileSystem::applicationDirectory() / BuildSettings::FILE_NAME);
  return state().values;
}

}  // namespace

std::string BuildSettings::environmentName(const std::string& name) {
  std::string out = ENV_PREFIX;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // An underscore goes in only where a capital follows a lower-case letter or a digit:
    // "storePageUrl" gives STORE_PAGE_URL, and a run of capitals stays together, "pageURL" giving
    // PAGE_URL. Characters other than letters and digits become underscores.
    if (std::isupper(c) && i > 0) {
      const unsigned char prev = static_cast<unsigned char>(name[i - 1]);
      if (std::islower(prev) || std::isdigit(prev)) out += '_';
    }
    out += std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '_';
  }
  return out;
}

std::optional<std::string> BuildSettings::getString(const std::string& name) {
  // A variable that is set but empty still counts and hides the file's value.
  if (const char* env = std::getenv(environmentName(name).c_str())) return std::string(env);
  const auto& values = fileValues();
  auto it = values.find(name);
  // A JSON null is treated like a missing key.
  if (it == values.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return platform::toJsonText(*it);
}

std::optional<long long> BuildSettings::getInteger(const std::string& name) {
  auto text = getString(name);
  if (!text) return std::nullopt;
  long long v = 0;
  const char* b = text->data();
  const char* e = b + text->size();
  auto [p, ec] = std::from_chars(b, e, v);
  // The whole text must be consumed: "12" passes, while "12ms", "1.5", " 12", an empty text and a
  // number too big for long long are all refused.
  if (ec != std::errc() || p != e) {
    core::Tracer::add("BuildSettings: " + name + " is not a whole number");
    return std::nullopt;
  }
  return v;
}

std::optional<int> BuildSettings::orvsAppId() {
  auto v = getInteger(ORVS_APP_ID);
  if (!v) return std::nullopt;
  // Checked before the cast to int; the largest value let through is 2147483647.
  if (*v <= 0 || *v > 0x7fffffff) {
    core::Tracer::add("BuildSettings: orvsAppId is out of range");
    return std::nullopt;
  }
  return static_cast<int>(*v);
}

std::optional<std::string> BuildSettings::orvsSecret() { return getString(ORVS_SECRET); }
std::optional<std::string> BuildSettings::oauthSuccessUrl() { return getString(OAUTH_SUCCESS_URL); }
std::optional<std::string> BuildSettings::publicWebHost() { return getString(PUBLIC_WEB_HOST); }
std::optional<std::string> BuildSettings::storePageUrl() { return getString(STORE_PAGE_URL); }
std::optional<std::string> BuildSettings::modulePublicKey() { return getString(MODULE_PUBLIC_KEY); }

void BuildSettings::reload() { loadFile(platform::FileSystem::applicationDirectory() / FILE_NAME); }

void BuildSettings::reloadFrom(const std::filesystem::path& file) { loadFile(file); }

}  // namespace vorn::startup
