#pragma once
// The level list: the logical names a level's list file names
// ("rewriterMobile_4.js", "rewriterMobile_19.js", "rewriterMobile_99.js"),
// a JSON object whose member names are the names; only presence counts, the
// members' values are never read.
//
// A list can name every file of the game, and it is read at every start: the
// names sit in one buffer with an open-addressing index over them, a few
// words per name beside its text. A list that the store keeps anyway is read
// where the store keeps it instead (over()), so that it is not held twice.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::platform {
class StoreObject;
}  // namespace vorn::platform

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

  // The member names of a store's object, read in the object: what the
  // object holds is the list, later changes to it included (a key replaced
  // in the store leaves the object, and so the list, as it was).
  static LevelList over(std::shared_ptr<const platform::StoreObject> object);

  bool contains(std::string_view name) const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // A name given again is there once. A list over an object takes a copy of
  // its names first: the object stays as it is.
  void add(std::string_view name);

  // The list's own bytes (an object's are the store's).
  std::size_t bytesHeld() const;

 private:
  struct Name {
    std::uint32_t at = 0;
    std::uint32_t length = 0;
  };
  std::string_view nameOf(const Name& n) const { return {text_.data() + n.at, n.length}; }
  // >= 0: the slot of name; otherwise -(free slot) - 2.
  std::int64_t slotOf(std::string_view name, std::uint64_t hash) const;
  void grow();

  std::shared_ptr<const platform::StoreObject> object_;
  std::string text_;
  std::vector<Name> names_;
  std::vector<std::uint32_t> slots_;  // 0 free, else index into names_ + 1
};

}  // namespace vorn::resources
