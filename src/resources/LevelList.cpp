#include "resources/LevelList.h"

#include "platform/values/Json.h"

namespace vorn::resources {

LevelList LevelList::fromJson(const nlohmann::json& decoded) {
  LevelList list;
  if (!decoded.is_object()) return list;
  list.names_.reserve(decoded.size());
  for (auto it = decoded.begin(); it != decoded.end(); ++it) list.names_.insert(it.key());
  return list;
}

std::optional<nlohmann::json> LevelList::decode(std::string_view text, std::string* why) {
  nlohmann::json value;
  if (!platform::tryParseJson(text, value, why)) return std::nullopt;
  if (!value.is_object()) {
    if (why) *why = std::string("a JSON ") + value.type_name() + ", not an object";
    return std::nullopt;
  }
  return value;
}

}  // namespace vorn::resources
