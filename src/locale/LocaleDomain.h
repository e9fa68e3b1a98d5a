#pragma once
// A named string table with "%N" argument substitution and resource
// definitions. The table is shared, not copied: the map a domain is created
// over is the one it reads, extends and writes, so whoever holds the map sees
// every merge. Every domain registers itself under its name; a later domain
// of the same name takes the earlier one's place in the registry.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "locale/LocaleArgument.h"
#include "locale/ResourceDefinition.h"

namespace vorn::locale {

// A definition lookup that found no "_bundle" key, cached so it is not
// worked out again.
struct NoResourceDefinition {
  bool operator==(const NoResourceDefinition&) const = default;
};

// What a table entry holds: a text, or a cached definition lookup. Cached
// lookups live in the same table under the bare stem, as the game module
// expects, which is why a stem used for definitions must not be a text key.
using LocaleValue = std::variant<std::string, ResourceDefinition, NoResourceDefinition>;
using LocaleStrings = std::map<std::string, LocaleValue, std::less<>>;
// Texts to write into a table (a decoded string file).
using LocaleTexts = std::map<std::string, std::string, std::less<>>;

class LocaleDomain {
  struct Token {};

 public:
  static constexpr const char* DEFAULT_DOMAIN = "ru_RU";

  // Creates the domain over strings (a fresh empty table when null) and
  // registers it under its name.
  static std::shared_ptr<LocaleDomain> create(std::shared_ptr<LocaleStrings> strings, std::string domain);
  // Puts the domain (back) into the registry under its name.
  static void registerDomain(const std::shared_ptr<LocaleDomain>& domain);
  // The registered domain of that name, or null.
  static std::shared_ptr<LocaleDomain> getDomain(std::string_view domain);

  LocaleDomain(Token, std::shared_ptr<LocaleStrings> strings, std::string domain);

  // Writes every member of add into the table. A changed "_bundle" or
  // "_resource" key drops the definition cached for its stem, so the next
  // lookup sees the new path rather than a stale one.
  void merge(const LocaleTexts& add);

  // The key's text with "%1", "%2"... filled in, in that order, each
  // replacement working on the result of the one before. A key without a text
  // gives the key itself, so a missing text shows its key on screen.
  std::string getLocale(std::string_view key, const std::vector<std::string>& params = {}) const;

  template <class... Args>
  std::string getString(std::string_view key, const Args&... args) const {
    return getLocale(key, std::vector<std::string>{argumentText(args)...});
  }

  // A list is [key, arguments...] (an empty list gives the empty text);
  // anything else is the key itself.
  std::string getString2(const nlohmann::json& value) const;

  // The definition of stem key: key + "_bundle" gives the path, key +
  // "_resource" (when present) the resource in it. The result, also "none",
  // is cached under key.
  std::optional<ResourceDefinition> getResourceDefinition(std::string_view key);

  const std::string& domain() const { return domain_; }
  const std::shared_ptr<LocaleStrings>& strings() const { return strings_; }

 private:
  std::shared_ptr<LocaleStrings> strings_;
  std::string domain_;
};

}  // namespace vorn::locale
