// The stored map's table, as read back from the device, on arbitrary bytes:
// ResourceTable::decode either refuses them or gives a table whose every
// entry has a stored name, a digest it can give and a key it is found under
// (a repeated key folded into its first place); MapImage::decode, with its
// header and check sum, the same or nothing.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "resources/MapImage.h"

using namespace vorn::resources;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void checkTable(const ResourceTable& t) {
  for (const auto& e : t.list()) {
    require(!e.md5Name.empty());
    const ResourceProperty* found = t.find(e.key);
    require(found == &e);
    if (e.digestSlot) require(t.sha256(e) != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string expanded;
  const std::string_view in = vorn::fuzz::expandInput(data, size, expanded);
  auto owner = std::make_shared<const std::string>(in);
  if (auto t = ResourceTable::decode(*owner, owner)) {
    checkTable(*t);
    // What it encodes to decodes to the same.
    std::string again;
    t->encode(again);
    auto o = std::make_shared<const std::string>(again);
    auto back = ResourceTable::decode(*o, o);
    require(back && back->size() == t->size());
  }
  if (auto d = MapImage::decode(*owner, owner, {}, 0)) checkTable(d->table);
  return 0;
}
