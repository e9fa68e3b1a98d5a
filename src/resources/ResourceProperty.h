#pragma once
// One entry of the resource map: a logical name, the stored name the server
// and the storage root keep it under, its size, and where it is placed.
//
// The two names are views. Entries made by ResourceTable point into the
// table's own text arena and stay valid as long as that table lives (moving
// the table keeps them valid); an entry built by hand refers to whatever text
// its caller keeps alive. A map of 100,000 entries read at every start is the
// reason: two heap strings per entry cost more than the whole JSON decoding.

#include <cstdint>
#include <string_view>

namespace vorn::resources {

class ResourceProperty {
 public:
  ResourceProperty() = default;
  ResourceProperty(std::string_view key, std::string_view md5Name, std::uint32_t size = 0)
      : key(key), md5Name(md5Name), size(size) {}

  std::string_view key;      // the logical name
  std::string_view md5Name;  // the stored name (the map's "name")
  std::uint32_t size = 0;    // the map's "size"; nothing in the launcher relies on it
  bool pathInStorage = false;
  bool pathInApp = false;
  bool pathInPreload = false;
  bool pathInServer = false;
  bool pathInGui = false;
  // The table's own: whether md5Name may be a stored name, as of the last
  // check (ResourceTable::storable).
  bool storedNameChecked = false;
  // The table's own: 1 + the index of the SHA-256 the map gives for the
  // entry (ResourceTable::sha256), 0 for none.
  std::uint32_t digestSlot = 0;

  // The flags alone, in field order, for tests and diagnostics.
  bool sameFlags(const ResourceProperty& other) const;
};

}  // namespace vorn::resources
