// What the clean-up kept of the storage's folders, as read back from the
// device, on arbitrary bytes: CheckedFolders::decode either refuses them or
// gives folders that encode to exactly these bytes again (one form per
// content, so nothing is read that the launcher would not have written).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "resources/update/CheckedFolders.h"

using namespace vorn::resources;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  if (auto folders = CheckedFolders::decode(in)) {
    for (const auto& f : *folders)
      if (!f.stamp.present) std::abort();
    if (CheckedFolders::encode(*folders) != in) std::abort();
  }
  return 0;
}
