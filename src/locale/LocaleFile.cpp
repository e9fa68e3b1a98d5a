/*
 * Decodes a string file in two steps: the whole document is parsed and checked first, and only
 * then are its members sorted into texts and skipped keys, so both errors are thrown before any
 * result exists.
 */
#include "locale/LocaleFile.h"

#include "platform/values/Json.h"

namespace vorn::locale {

LocaleFile parseLocaleFile(std::string_view text) {
  platform::Json doc;
  try {
    doc = platform::parseJson(text);
  } catch (const platform::JsonError& e) {
    // "string file is not valid JSON: ..." with the position
    throw LocaleFileError(std::string("string file is ") + e.what());
  }
  if (!doc.is_object())
    throw LocaleFileError(std::string("string file holds a JSON ") + doc.type_name() + ", not one object");
  LocaleFile out;
  for (const auto& member : doc.items()) {
    const auto& value = member.value();
    // So 5 is kept as "5" and true as "true".
    if (value.is_string() || value.is_number() || value.is_boolean())
      out.texts.insert_or_assign(member.key(), argumentText(value));
    else
      out.skippedKeys.push_back(member.key());
  }
  return out;
}

}  // namespace vorn::locale
