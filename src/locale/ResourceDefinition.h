#pragma once
// A reference to a display resource as the string table names it: the path of
// a bundle or picture and, optionally, the name of one resource inside it.

#include <optional>
#include <string>

namespace vorn::locale {

struct ResourceDefinition {
  std::string bundle;
  std::optional<std::string> resource;

  bool operator==(const ResourceDefinition&) const = default;

  // For the diagnostic log.
  std::string toString() const {
    return "[ResourceDefinition bundle=\"" + bundle + "\"" + (resource ? " resource=\"" + *resource + "\"" : "") +
           "]";
  }
};

}  // namespace vorn::locale
