#pragma once
// The level list: the logical names a level's list file names
// ("rewriterMobile_4.js", "rewriterMobile_19.js", "rewriterMobile_99.js"),
// a JSON object whose member names are the names; only presence counts, the
// members' values are never read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace vorn::resources {

class LevelList {
 public:
  LevelList() = default;

  // The names of a decoded list: the member names of an object; anything
  // that is not an object gives an empty list.
  static LevelList fromJson(const nlohmann::json& decoded);
  // Decodes the list file's text: nullopt when it is not JSON, nests deeper
  // than outside JSON may, or is not an object (an empty response
  // included), with the reason in why. Never throws for bad input.
  static std::optional<nlohmann::json> decode(std::string_view text, std::string* why = nullptr);

  bool contains(std::string_view name) const { return names_.find(name) != names_.end(); }
  std::size_t size() const { return names_.size(); }
  bool empty() const { return names_.empty(); }
  void add(std::string name) { names_.insert(std::move(name)); }

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using Names = std::unordered_set<std::string, Hash, std::equal_to<>>;
  const Names& names() const { return names_; }

 private:
  Names names_;
};

}  // namespace vorn::resources
