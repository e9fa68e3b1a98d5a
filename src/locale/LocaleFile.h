#pragma once
// The string file format: JSON text holding one object whose members are keys
// and whose values are texts. Decoding is all or nothing, so a faulty file
// never leaves half of itself in a table.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "locale/LocaleDomain.h"

namespace vorn::locale {

class LocaleFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LocaleFile {
  LocaleTexts texts;
  // Members whose values are lists, objects or null: they have no text form
  // a screen could show, so they are left out rather than failing the file.
  std::vector<std::string> skippedKeys;
};

// Throws LocaleFileError when the text is not JSON or not one object. Numbers
// and booleans become their text form. A key named twice keeps the later text.
LocaleFile parseLocaleFile(std::string_view text);

}  // namespace vorn::locale
