#include "platform/store/StoreEntry.h"

#include <utility>

#include "platform/store/JournalStore.h"
#include "platform/store/StoreCodec.h"

namespace vorn::platform {

StoreEntry::StoreEntry(JournalStore* owner, std::string key, nlohmann::json object)
    : owner_(owner), key_(std::move(key)), object_(std::move(object)) {
  if (!object_.is_object()) object_ = nlohmann::json::object();
}

bool StoreEntry::has(const std::string& key) const { return object_.contains(key); }

nlohmann::json StoreEntry::get(const std::string& key) const {
  auto it = object_.find(key);
  return it == object_.end() ? nlohmann::json() : *it;
}

void StoreEntry::set(const std::string& key, nlohmann::json value) {
  // The member sits one level below the store's value.
  if (StoreCodec::deeperThan(value, LocalStore::maxValueDepth - 1))
    throw StoreError("store value for \"" + key_ + "\" member \"" + key + "\" is nested too deeply");
  object_[key] = std::move(value);
  if (owner_) owner_->memberChanged(key_, key);
}

bool StoreEntry::erase(const std::string& key) {
  if (object_.erase(key) == 0) return false;
  if (owner_) owner_->memberChanged(key_, key);
  return true;
}

void StoreEntry::clear() {
  if (object_.empty()) return;
  object_ = nlohmann::json::object();
  if (owner_) owner_->entryReplaced(key_);
}

std::size_t StoreEntry::size() const { return object_.size(); }

void StoreEntry::forEach(const std::function<void(const std::string&, const nlohmann::json&)>& fn) const {
  // A copy, so that fn may change the object while it is walked.
  nlohmann::json copy = object_;
  for (auto it = copy.begin(); it != copy.end(); ++it) fn(it.key(), it.value());
}

nlohmann::json StoreEntry::snapshot() const { return object_; }

}  // namespace vorn::platform
