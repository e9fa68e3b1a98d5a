#pragma once
// The launcher's shortcut for a text of the string table: l10n("nick_ok"),
// l10n("items_count", 3, 10). A key without a text gives the key itself.

#include <string>
#include <string_view>

#include "locale/Locale.h"

namespace vorn {

template <class... Args>
std::string l10n(std::string_view key, const Args&... args) {
  return locale::Locale::getString(key, args...);
}

}  // namespace vorn
