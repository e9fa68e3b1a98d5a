#pragma once
// A live object value of a store. While attached, its changes are reported
// to the store so that the next flush journals exactly the members touched;
// once detached it is a plain object owned by its holders.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/store/LocalStore.h"

namespace vorn::platform {

class JournalStore;

class StoreEntry final : public StoreObject {
 public:
  StoreEntry(JournalStore* owner, std::string key, nlohmann::json object);

  bool has(const std::string& key) const override;
  nlohmann::json get(const std::string& key) const override;
  void set(const std::string& key, nlohmann::json value) override;
  bool erase(const std::string& key) override;
  void clear() override;
  std::size_t size() const override;
  void forEach(const std::function<void(const std::string&, const nlohmann::json&)>& fn) const override;
  nlohmann::json snapshot() const override;
  bool attached() const override { return owner_ != nullptr; }

  // The store lets go of it (key replaced or removed, store closed).
  void detach() { owner_ = nullptr; }
  const nlohmann::json& value() const { return object_; }

 private:
  // Raw on purpose: the store detaches every entry before it goes away.
  JournalStore* owner_;
  std::string key_;
  nlohmann::json object_;
};

}  // namespace vorn::platform
