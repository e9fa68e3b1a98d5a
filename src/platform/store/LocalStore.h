#pragma once
// The local key-value store: named stores of JSON values, persisted by an
// explicit flush(). Every opener of a name gets the same store. A flush is
// atomic (a kill at any instant leaves the content of some completed flush)
// and costs in proportion to what changed since the previous flush, not to
// the size of the store.
//
// Object values can be held as live StoreObject entries: a Part that keeps
// the entry sees later changes made through the store, and its own changes
// land on disk with the next flush by anyone. Replacing or removing the key
// detaches the held object: it stays usable for its holder but no longer
// belongs to the store.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::platform {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LocalStore;

class StoreObject {
 public:
  virtual ~StoreObject() = default;
  virtual bool has(const std::string& key) const = 0;
  // The member's value, or null when absent.
  virtual nlohmann::json get(const std::string& key) const = 0;
  virtual void set(const std::string& key, nlohmann::json value) = 0;
  virtual bool erase(const std::string& key) = 0;
  virtual void clear() = 0;
  virtual std::size_t size() const = 0;
  virtual void forEach(const std::function<void(const std::string&, const nlohmann::json&)>& fn) const = 0;
  virtual nlohmann::json snapshot() const = 0;
  // False once the key was replaced or removed in the store.
  virtual bool attached() const = 0;
};

class LocalStore {
 public:
  virtual ~LocalStore() = default;

  // Where stores live (default: storage root / ".store"). Set before opening.
  static void setDirectory(std::filesystem::path dir);
  static std::filesystem::path directory();
  // Opens (or returns the already open) store of that name. Throws StoreError
  // for a name that is not a plain file name.
  static std::shared_ptr<LocalStore> open(const std::string& name);
  // Tests and tools: forget open stores (their objects detach).
  static void closeAll();

  virtual const std::string& name() const = 0;
  virtual bool has(const std::string& key) const = 0;
  virtual nlohmann::json get(const std::string& key) const = 0;  // null when absent
  virtual void set(const std::string& key, nlohmann::json value) = 0;
  virtual bool remove(const std::string& key) = 0;
  virtual void clear() = 0;
  virtual std::vector<std::string> keys() const = 0;
  // The live object under key; when the key is absent or not an object it is
  // first set to an empty object.
  virtual std::shared_ptr<StoreObject> object(const std::string& key) = 0;
  // The whole content as one JSON object.
  virtual nlohmann::json snapshot() const = 0;

  // Persists every change since the last flush. Throws StoreError when the
  // disk refuses; the store then still holds the changes and a later flush
  // retries them.
  virtual void flush() = 0;
  virtual std::uint64_t bytesWritten() const = 0;
};

}  // namespace vorn::platform
