/*
 * Serves the application's texts and plural forms from one domain over the built-in table. The
 * first call of LOCALE_DOMAIN decodes the embedded file and registers the domain, and text lookups
 * and merges go through that call. The plural rule is itself an entry of the table, so a merged
 * string file can switch it.
 */
#include "locale/Locale.h"

#include <cmath>
#include <limits>

#include "platform/log/DebugConsole.h"
#include "platform/values/EmbeddedData.h"

namespace vorn::locale {

namespace {

constexpr const char* kBuiltInName = "locale/strings.embed.json";

// The compiled-in texts. A table that will not decode is a build fault; the
// launcher still runs, showing keys instead of texts, and says why.
LocaleStrings builtInStrings() {
  LocaleStrings strings;
  auto data = platform::EmbeddedData::find(kBuiltInName);
  if (!data) {
    platform::DebugConsole::write(std::string("[ERROR] built-in string table missing: ") + kBuiltInName);
    return strings;
  }
  try {
    // The loop binds to a member of the temporary result, which keeps the whole result alive until
    // the loop ends.
    for (auto& [key, text] : parseLocaleFile(*data).texts) strings.emplace(key, text);
  } catch (const LocaleFileError& e) {
    platform::DebugConsole::write(std::string("[ERROR] built-in string table: ") + e.what());
  }
  return strings;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

const std::shared_ptr<LocaleDomain>& Locale::LOCALE_DOMAIN() {
  static const std::shared_ptr<LocaleDomain> domain =
      LocaleDomain::create(std::make_shared<LocaleStrings>(builtInStrings()), LocaleDomain::DEFAULT_DOMAIN);
  return domain;
}

std::string Locale::getString2(const nlohmann::json& value) { return LOCALE_DOMAIN()->getString2(value); }

std::optional<ResourceDefinition> Locale::getResourceDefinition(std::string_view key) {
  return LOCALE_DOMAIN()->getResourceDefinition(key);
}

double Locale::getNumeralIndex(double count) {
  // A missing entry comes back as the key itself, which matches no rule name and so ends at the
  // console line.
  const std::string rule = LOCALE_DOMAIN()->getLocale("getNumeralIndexFunction");
  if (rule == "getNumeralIndexRU") return getNumeralIndexRU(count);
  if (rule == "getNumeralIndexEN") return getNumeralIndexEN(count);
  if (rule == "getNumeralIndexPL") return getNumeralIndexPL(count);
  platform::DebugConsole::write("[ERROR] in getNumeralIndexFunction");
  return 0;
}

double Locale::getNumeralIndexRU(double count) {
  // Indexed by the last digit, capped at 5: 1 gives 1, 2 to 4 give 2, 0 and 5 give 0.
  static constexpr double forms[] = {0, 1, 2, 2, 2, 0};
  // fmod keeps the sign of count, as the rule asks.
  const double hundreds = std::fmod(count, 100.0);
  // The teens ignore their last digit: 112 leaves 12 and gives 0, while 22 goes on and gives 2.
  if (hundreds > 4 && hundreds < 20) return 0;
  double index = std::fmod(count, 10.0);
  if (std::isnan(index)) return kNaN;
  // The cap comes before the whole-number test: 27.5 becomes 5 and gives 0, but 22.5 gives NaN.
  if (index > 5) index = 5;
  // Keeps the array index below within 0 to 5.
  if (index < 0 || index != std::floor(index)) return kNaN;
  return forms[static_cast<int>(index)];
}

double Locale::getNumeralIndexEN(double count) { return count == 1 ? 1 : 2; }

double Locale::getNumeralIndexPL(double count) { return getNumeralIndexRU(count); }

LocaleFile Locale::mergeLocaleFile(std::string_view text) {
  LocaleFile file = parseLocaleFile(text);
  LOCALE_DOMAIN()->merge(file.texts);
  return file;
}

void Locale::resetForTesting() {
  const auto& domain = LOCALE_DOMAIN();
  *domain->strings() = builtInStrings();
  // Another domain may have taken the default name in the registry.
  LocaleDomain::registerDomain(domain);
}

}  // namespace vorn::locale
