#include "platform/store/LocalStore.h"

#include <map>
#include <optional>

#include "platform/fs/FileSystem.h"
#include "platform/store/JournalStore.h"

namespace vorn::platform {

namespace fs = std::filesystem;

namespace {

struct Stores {
  std::optional<fs::path> directory;
  bool syncEveryFlush = false;
  // By folder and name: a store is its files.
  std::map<std::string, std::shared_ptr<JournalStore>> open;
};

Stores& stores() {
  static Stores s;
  return s;
}

bool nameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

}  // namespace

void LocalStore::setDirectory(fs::path dir) { stores().directory = fs::absolute(std::move(dir)); }

fs::path LocalStore::directory() {
  const auto& d = stores().directory;
  return d ? *d : FileSystem::storageRoot() / ".store";
}

bool LocalStore::isValidName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (char c : name)
    if (!nameChar(c)) return false;
  return true;
}

std::shared_ptr<LocalStore> LocalStore::open(const std::string& name) {
  if (!isValidName(name)) {
    std::string shown;
    for (unsigned char c : name) shown += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    throw StoreError("invalid store name \"" + shown +
                     "\": use letters, digits, '_', '-' and '.', not starting with '.'");
  }
  fs::path dir = directory().lexically_normal();
  std::string id = (dir / name).string();
  auto& open = stores().open;
  auto it = open.find(id);
  if (it != open.end()) return it->second;
  auto store = std::make_shared<JournalStore>(name, dir);
  open.emplace(id, store);
  return store;
}

void LocalStore::closeAll() {
  auto open = std::move(stores().open);
  stores().open.clear();
  for (auto& [id, store] : open) store->close();
}

void LocalStore::setSyncEveryFlush(bool sync) { stores().syncEveryFlush = sync; }
bool LocalStore::syncEveryFlush() { return stores().syncEveryFlush; }

}  // namespace vorn::platform
