// A level list from the server: decoding either refuses the text or gives an
// object whose every member name the list then contains, and nothing else.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "resources/LevelList.h"

using vorn::resources::LevelList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = LevelList::decode(text);
  if (!decoded) return 0;
  if (!decoded->is_object()) std::abort();
  const LevelList list = LevelList::fromJson(*decoded);
  if (list.size() != decoded->size()) std::abort();
  for (auto it = decoded->begin(); it != decoded->end(); ++it)
    if (!list.contains(it.key())) std::abort();
  return 0;
}
