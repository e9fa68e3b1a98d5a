// The downloaded string file: decoding must either fail with LocaleFileError
// or give texts that a domain then serves back exactly, with lookups and
// definition caching never crashing on what the file put in the table.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "locale/LocaleDomain.h"
#include "locale/LocaleFile.h"

using namespace vorn::locale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string expanded;
  const std::string_view text = vorn::fuzz::expandInput(data, size, expanded);
  LocaleFile file;
  try {
    file = parseLocaleFile(text);
  } catch (const LocaleFileError&) {
    return 0;
  }
  auto strings = std::make_shared<LocaleStrings>(LocaleStrings{{"kept", std::string("kept text")}});
  auto domain = LocaleDomain::create(strings, "fuzz");
  domain->merge(file.texts);
  for (const auto& [key, value] : file.texts) {
    if (domain->getLocale(key) != value) std::abort();
    (void)domain->getString(key, "%2", 7, 0.5);
    constexpr std::string_view bundle = "_bundle";
    if (key.size() >= bundle.size() && key.compare(key.size() - bundle.size(), bundle.size(), bundle) == 0) {
      const std::string stem = key.substr(0, key.size() - bundle.size());
      // A text key, not a definition stem: the file's own, or one the domain
      // held before the merge.
      if (file.texts.count(stem) || stem == "kept") continue;
      auto def = domain->getResourceDefinition(stem);
      if (!value.empty() && (!def || def->bundle != value)) std::abort();
    }
  }
  if (!file.texts.count("kept") && domain->getLocale("kept") != "kept text") std::abort();
  return 0;
}
