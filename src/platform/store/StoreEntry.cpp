/*
 * Keeps one object's members encoded and forwards each call to them, decoding only where a caller
 * asks for JSON. Changes are made in the members first and then reported to the owning store by
 * name, without the value. Once detached, the same calls work but report to nobody.
 */
#include "platform/store/StoreEntry.h"

#include <utility>

#include "platform/store/JournalStore.h"
#include "platform/store/StoreCodec.h"

namespace vorn::platform {

StoreEntry::StoreEntry(JournalStore* owner, std::string key, StoreMembers members)
    : owner_(owner), key_(std::move(key)), members_(std::move(members)) {}

bool StoreEntry::has(std::string_view key) const { return members_.has(key); }

nlohmann::json StoreEntry::get(const std::string& key) const { return members_.get(key); }

void StoreEntry::set(const std::string& key, nlohmann::json value) {
  // The member sits one level below the store's value.
  if (StoreCodec::deeperThan(value, LocalStore::maxValueDepth - 1))
    throw StoreError("store value for \"" + key_ + "\" member \"" + key + "\" is nested too deeply");
  members_.set(key, value);
  if (owner_) owner_->memberChanged(key_, key);
}

bool StoreEntry::erase(const std::string& key) {
  // An absent member is not reported, so erasing it adds nothing to the next flush.
  if (!members_.erase(key)) return false;
  if (owner_) owner_->memberChanged(key_, key);
  return true;
}

void StoreEntry::clear() {
  if (members_.empty()) return;
  members_.clear();
  // Reported as one replacement of the whole value instead of one change for each member.
  if (owner_) owner_->entryReplaced(key_);
}

std::size_t StoreEntry::size() const { return members_.size(); }

void StoreEntry::reserve(std::size_t members) {
  // Turns the wanted total into the extra room: 100 wanted with 30 held asks for 70. The test
  // keeps the unsigned subtraction from wrapping when enough are held.
  if (members > members_.size()) members_.reserve(members - members_.size(), 0);
}

void StoreEntry::forEach(const std::function<void(const std::string&, const nlohmann::json&)>& fn) const {
  // The members there when the walk began, decoded one at a time, so that fn
  // may change the object while it is walked.
  std::string key;
  members_.forEach([&](std::string_view k, std::string_view cbor) {
    nlohmann::json value;
    // A member that does not decode is skipped, and the walk goes on.
    if (!StoreCodec::parseValue(cbor, value)) return;
    // One string serves the whole walk, so fn must copy a key it wants to keep.
    key.assign(k);
    fn(key, value);
  });
}

void StoreEntry::forEachText(std::string_view field, const TextVisitor& fn) const {
  members_.forEach([&](std::string_view k, std::string_view cbor) { fn(k, StoreMembers::textField(cbor, field)); });
}

void StoreEntry::forEachTextIn(std::string_view field, std::size_t part, std::size_t parts,
                               const TextVisitor& fn) const {
  members_.forEachIn(part, parts,
                     [&](std::string_view k, std::string_view cbor) { fn(k, StoreMembers::textField(cbor, field)); });
}

std::optional<std::string_view> StoreEntry::textOf(std::string_view key, std::string_view field) const {
  auto cbor = members_.find(key);
  // An absent member and a member without such a text give the same empty answer.
  if (!cbor) return std::nullopt;
  return StoreMembers::textField(*cbor, field);
}

nlohmann::json StoreEntry::snapshot() const { return members_.toJson(); }

}  // namespace vorn::platform
