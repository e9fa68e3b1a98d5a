/*
 * Reads, fills in and merges the texts of a shared table, and keeps the registry that finds a
 * domain by name. Definition lookups store their results in the same table as the texts, so the
 * two kinds of entry must be told apart: getLocale treats a cached definition as missing, and
 * merge drops one when the keys it was built from are written again.
 */
#include "locale/LocaleDomain.h"

namespace vorn::locale {

namespace {

// Made on first call, so it is ready even for a domain created during static initialization. The
// transparent comparison lets getDomain search with a string_view.
std::map<std::string, std::shared_ptr<LocaleDomain>, std::less<>>& registry() {
  static std::map<std::string, std::shared_ptr<LocaleDomain>, std::less<>> domains;
  return domains;
}

// One left-to-right pass, so a replacement that itself contains the place is
// not replaced again by the same step.
std::string replaceAll(const std::string& text, const std::string& place, const std::string& with) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    // The place must not be empty: find would then match at the same position for ever. The
    // caller's "%" plus a number never is.
    std::size_t at = text.find(place, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out += with;
    from = at + place.size();
  }
  // Each match moves from past a place that is not empty, so 0 here means nothing was found.
  if (from == 0) return text;
  out.append(text, from, std::string::npos);
  return out;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

constexpr std::string_view kBundle = "_bundle";
constexpr std::string_view kResource = "_resource";

}  // namespace

std::shared_ptr<LocaleDomain> LocaleDomain::create(std::shared_ptr<LocaleStrings> strings, std::string domain) {
  if (!strings) strings = std::make_shared<LocaleStrings>();
  auto d = std::make_shared<LocaleDomain>(Token{}, std::move(strings), std::move(domain));
  registerDomain(d);
  return d;
}

void LocaleDomain::registerDomain(const std::shared_ptr<LocaleDomain>& domain) {
  // The registry shares ownership, so a registered domain lives at least until another takes its
  // name.
  if (domain) registry()[domain->domain_] = domain;
}

std::shared_ptr<LocaleDomain> LocaleDomain::getDomain(std::string_view domain) {
  auto it = registry().find(domain);
  return it == registry().end() ? nullptr : it->second;
}

LocaleDomain::LocaleDomain(Token, std::shared_ptr<LocaleStrings> strings, std::string domain)
    : strings_(std::move(strings)), domain_(std::move(domain)) {}

void LocaleDomain::merge(const LocaleTexts& add) {
  for (const auto& [key, text] : add) {
    (*strings_)[key] = text;
    std::string_view stem;
    if (endsWith(key, kBundle))
      stem = std::string_view(key).substr(0, key.size() - kBundle.size());
    else if (endsWith(key, kResource))
      stem = std::string_view(key).substr(0, key.size() - kResource.size());
    else
      continue;
    auto cached = strings_->find(stem);
    // Writing "gun_bundle" drops a definition cached under "gun"; an ordinary text stored under
    // "gun" stays.
    if (cached != strings_->end() && !std::holds_alternative<std::string>(cached->second)) strings_->erase(cached);
  }
}

std::string LocaleDomain::getLocale(std::string_view key, const std::vector<std::string>& params) const {
  auto it = strings_->find(key);
  // A cached definition has no text to show; it reads like a missing key.
  const std::string* text = it == strings_->end() ? nullptr : std::get_if<std::string>(&it->second);
  if (!text) return std::string(key);
  std::string out = *text;
  // Places count from 1 and params from 0. With 3 and 10, "%1 of %2" becomes "3 of %2" and then "3
  // of 10".
  for (std::size_t k = 1; k <= params.size(); ++k) out = replaceAll(out, "%" + std::to_string(k), params[k - 1]);
  return out;
}

std::string LocaleDomain::getString2(const nlohmann::json& value) const {
  if (!value.is_array()) return getLocale(argumentText(value));
  if (value.empty()) return {};
  std::vector<std::string> params;
  // The empty list has returned above; otherwise size() - 1 would wrap round to a huge number.
  params.reserve(value.size() - 1);
  for (std::size_t i = 1; i < value.size(); ++i) params.push_back(argumentText(value[i]));
  return getLocale(argumentText(value[0]), params);
}

std::optional<ResourceDefinition> LocaleDomain::getResourceDefinition(std::string_view key) {
  auto it = strings_->find(key);
  if (it == strings_->end()) {
    // Stays "none" unless a bundle path is found, so a failed lookup is cached too.
    LocaleValue result = NoResourceDefinition{};
    auto textOf = [this](const std::string& k) -> const std::string* {
      auto e = strings_->find(k);
      return e == strings_->end() ? nullptr : std::get_if<std::string>(&e->second);
    };
    std::string stem(key);
    // An empty path names no bundle; a definition over it could only fail later.
    if (const std::string* bundle = textOf(stem + std::string(kBundle)); bundle && !bundle->empty()) {
      ResourceDefinition def{*bundle, std::nullopt};
      if (const std::string* resource = textOf(stem + std::string(kResource))) def.resource = *resource;
      result = std::move(def);
    }
    // The stem is moved from only here, after both suffixed keys have been built from it.
    it = strings_->emplace(std::move(stem), std::move(result)).first;
  }
  // A cached "none" and an ordinary text under this key both give nullopt.
  if (const auto* def = std::get_if<ResourceDefinition>(&it->second)) return *def;
  return std::nullopt;
}

}  // namespace vorn::locale
