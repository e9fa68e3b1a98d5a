#pragma once
// The application's string table: the built-in Russian texts (compiled in
// from locale/strings.embed.json), the one domain over them, and the plural
// rules. The downloaded string file is merged into the built-in table itself,
// so every holder of the table, the game module included, sees the server's
// texts from then on.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "locale/LocaleDomain.h"
#include "locale/LocaleFile.h"
#include "locale/ResourceDefinition.h"

namespace vorn::locale {

class Locale {
 public:
  Locale() = delete;

  // The domain over the built-in table, named LocaleDomain::DEFAULT_DOMAIN;
  // made (and the table read) on first use.
  static const std::shared_ptr<LocaleDomain>& LOCALE_DOMAIN();

  template <class... Args>
  static std::string getString(std::string_view key, const Args&... args) {
    return LOCALE_DOMAIN()->getString(key, args...);
  }
  static std::string getString2(const nlohmann::json& value);
  static std::optional<ResourceDefinition> getResourceDefinition(std::string_view key);

  // The word-form index for count under the rule that the table's
  // "getNumeralIndexFunction" names; 0 (and a console line) when it names
  // none of the rules.
  static double getNumeralIndex(double count);
  // 0: the form used with five, 1: with one, 2: with two. Defined for whole
  // counts of 0 and more; other counts may give NaN.
  static double getNumeralIndexRU(double count);
  static double getNumeralIndexEN(double count);
  static double getNumeralIndexPL(double count);

  // Decodes a downloaded string file and merges it into the built-in table.
  // Throws LocaleFileError (and changes nothing) when the file is faulty; the
  // result names the members that were left out.
  static LocaleFile mergeLocaleFile(std::string_view text);

  // Tests only: the built-in table back to its compiled-in texts, in place,
  // so holders of the domain keep a valid one.
  static void resetForTesting();
};

}  // namespace vorn::locale
