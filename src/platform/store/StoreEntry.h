#pragma once
// A live object value of a store. While attached, its changes are reported
// to the store so that the next flush journals exactly the members touched;
// once detached it is a plain object owned by its holders. Its members stay
// encoded (StoreMembers): a member is decoded when it is read.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/store/LocalStore.h"
#include "platform/store/StoreMembers.h"

namespace vorn::platform {

class JournalStore;

class StoreEntry final : public StoreObject {
 public:
  StoreEntry(JournalStore* owner, std::string key, StoreMembers members);

  bool has(std::string_view key) const override;
  nlohmann::json get(const std::string& key) const override;
  void set(const std::string& key, nlohmann::json value) override;
  bool erase(const std::string& key) override;
  void clear() override;
  std::size_t size() const override;
  void reserve(std::size_t members) override;
  void forEach(const std::function<void(const std::string&, const nlohmann::json&)>& fn) const override;
  void forEachText(std::string_view field, const TextVisitor& fn) const override;
  void forEachTextIn(std::string_view field, std::size_t part, std::size_t parts,
                     const TextVisitor& fn) const override;
  std::optional<std::string_view> textOf(std::string_view key, std::string_view field) const override;
  nlohmann::json snapshot() const override;
  bool attached() const override { return owner_ != nullptr; }

  // The store lets go of it (key replaced or removed, store closed).
  void detach() { owner_ = nullptr; }
  const StoreMembers& members() const { return members_; }

 private:
  // Raw on purpose: the store detaches every entry before it goes away.
  JournalStore* owner_;
  std::string key_;
  StoreMembers members_;
};

}  // namespace vorn::platform
