/*
 * Compares the five placement and download flags of two entries; names, size, digest slot and
 * stored-name check play no part.
 */
#include "resources/ResourceProperty.h"

namespace vorn::resources {

bool ResourceProperty::sameFlags(const ResourceProperty& other) const {
  return pathInStorage == other.pathInStorage && pathInApp == other.pathInApp &&
         pathInPreload == other.pathInPreload && pathInServer == other.pathInServer &&
         pathInGui == other.pathInGui;
}

}  // namespace vorn::resources
