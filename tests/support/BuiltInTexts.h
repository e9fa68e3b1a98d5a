#pragma once
// The built-in texts of the locale keys that the Android resource lists
// name, fixed here so tests of the lists do not depend on what other tests
// did to the process-wide string table.

#include <map>
#include <string>

namespace vorn::test {

inline std::string builtInText(const std::string& key) {
  static const std::map<std::string, std::string> texts{
      {"main_screen_image_bundle", "lib/graphics/gui/main_screen_image.jpg"},
      {"preloaders_bundle", "lib/graphics/gui/preloaders_zone.swf"},
      {"attention_label_bundle", "lib/graphics/gui/attention_ru.swf"},
      {"preloaders_mobile_bundle", "lib/graphics/gui/preloaders_mobile.swf"},
      {"rate_btn_background_bundle", "lib/graphics/gui/rate_btn.png"},
  };
  auto it = texts.find(key);
  return it == texts.end() ? key : it->second;
}

}  // namespace vorn::test
