/*
 * Keeps a set of names in one of two forms: read in place from a store's object, or as one text
 * buffer of its own with an index over it. While object_ is set, contains and size ask the object.
 * The first add copies the object's keys into the second form, where slotOf finds a name or its
 * free slot by linear probing and grow rebuilds the slots from names_ as they fill.
 */
#include "resources/LevelList.h"

#include <functional>
#include <stdexcept>

#include "platform/store/LocalStore.h"
#include "platform/values/Json.h"

namespace vorn::resources {

namespace {
std::uint64_t hashOf(std::string_view s) { return std::hash<std::string_view>{}(s); }
}  // namespace

LevelList LevelList::fromJson(const nlohmann::json& decoded) {
  LevelList list;
  if (!decoded.is_object()) return list;
  std::size_t text = 0;
  for (auto it = decoded.begin(); it != decoded.end(); ++it) text += it.key().size();
  list.names_.reserve(decoded.size());
  list.text_.reserve(text);
  for (auto it = decoded.begin(); it != decoded.end(); ++it) list.add(it.key());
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

// A free slot i comes back as -i - 2, so that -1 can mean there is no table yet: slot 5 gives -7,
// and -(-7) - 2 is 5 again. The probe ends only because add leaves free slots in the table.
std::int64_t LevelList::slotOf(std::string_view name, std::uint64_t hash) const {
  if (slots_.empty()) return -1;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t s = slots_[i];
    if (s == 0) return -static_cast<std::int64_t>(i) - 2;
    if (nameOf(names_[s - 1]) == name) return static_cast<std::int64_t>(i);
  }
}

LevelList LevelList::over(std::shared_ptr<const platform::StoreObject> object) {
  LevelList list;
  list.object_ = std::move(object);
  return list;
}

bool LevelList::contains(std::string_view name) const {
  if (object_) return object_->has(name);
  return slotOf(name, hashOf(name)) >= 0;
}

std::size_t LevelList::size() const { return object_ ? object_->size() : names_.size(); }

void LevelList::grow() {
  std::size_t capacity = slots_.empty() ? 16 : slots_.size() * 2;
  while (capacity < names_.size() * 2 + 2) capacity <<= 1;
  slots_.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  for (std::size_t n = 0; n < names_.size(); ++n) {
    std::size_t i = hashOf(nameOf(names_[n])) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<std::uint32_t>(n + 1);
  }
}

void LevelList::add(std::string_view name) {
  if (object_) {
    // Moving object_ out first sends the nested add calls down the normal path instead of back
    // into this branch; the local pointer keeps the object alive while its keys are read.
    const auto object = std::move(object_);
    object->forEachText({}, [this](std::string_view key, std::optional<std::string_view>) { add(key); });
  }
  const std::uint64_t hash = hashOf(name);
  if (slotOf(name, hash) >= 0) return;
  if (text_.size() + name.size() > 0xFFFFFFFFu || names_.size() >= 0x7FFFFFFFu)
    throw std::length_error("level list too large");
  // At most half full, so that a miss ends after a probe or two.
  if ((names_.size() + 1) * 2 > slots_.size()) grow();
  names_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size())});
  text_.append(name);
  // Looked up again because grow may have changed the mask and every slot.
  const std::size_t free = static_cast<std::size_t>(-slotOf(name, hash) - 2);
  slots_[free] = static_cast<std::uint32_t>(names_.size());
}

std::size_t LevelList::bytesHeld() const {
  return text_.capacity() + names_.capacity() * sizeof(Name) + slots_.capacity() * sizeof(std::uint32_t);
}

}  // namespace vorn::resources
