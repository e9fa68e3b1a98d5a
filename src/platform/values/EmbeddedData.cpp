/*
 * Keeps one process-wide map from names to views of bytes, filled by Registrar constructors and
 * searched by find; no bytes are copied, so registered data must outlive every use.
 */
#include "platform/values/EmbeddedData.h"

#include <map>

namespace vorn::platform {

namespace {
std::map<std::string, std::string_view, std::less<>>& registry() {
  // Built on the first call, so Registrars running during static initialisation find it ready.
  static std::map<std::string, std::string_view, std::less<>> r;
  return r;
}
}  // namespace

EmbeddedData::Registrar::Registrar(const char* name, const unsigned char* data, std::size_t size) {
  registry()[name] = std::string_view(reinterpret_cast<const char*>(data), size);
}

std::optional<std::string_view> EmbeddedData::find(std::string_view name) {
  auto it = registry().find(name);
  if (it == registry().end()) return std::nullopt;
  return it->second;
}

}  // namespace vorn::platform
