/*
 * Finds the resource maps of a content folder and looks up which stored file belongs to a logical
 * name. view searches for the maps on every call, but parses one again only when its time or size
 * has changed; mutex_ guards that cache. The View it returns shares the parsed tables, so find
 * needs no lock and keeps working after the cache has moved on.
 */
#include "ResourceMapIndex.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/fs/FileSystem.h"

namespace vorn::devserver {

namespace fs = std::filesystem;

ResourceMapIndex::ResourceMapIndex(fs::path contentDir) : contentDir_(std::move(contentDir)) {}

// Searches level by level and returns all maps of the shallowest level that has one; deeper ones
// are ignored. Directory order is not defined, so results are sorted to keep the precedence in
// find steady.
std::vector<fs::path> ResourceMapIndex::locate() const {
  std::vector<fs::path> level{contentDir_};
  for (int depth = 0; depth <= MAX_DEPTH && !level.empty(); ++depth) {
    std::vector<fs::path> found;
    std::vector<fs::path> next;
    for (const auto& dir : level) {
      std::error_code ec;
      if (fs::is_regular_file(dir / MAP_NAME, ec)) found.push_back(dir / MAP_NAME);
      if (depth == MAX_DEPTH) continue;
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        auto name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code dec;
        if (it->is_directory(dec)) next.push_back(it->path());
      }
    }
    if (!found.empty()) {
      std::sort(found.begin(), found.end());
      return found;
    }
    std::sort(next.begin(), next.end());
    level = std::move(next);
  }
  return {};
}

ResourceMapIndex::View ResourceMapIndex::view(const std::function<void(const std::string&)>& log) {
  View v;
  for (const auto& path : locate()) {
    std::error_code ec;
    auto mtime = fs::last_write_time(path, ec);
    auto size = fs::file_size(path, ec);
    if (ec) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = cache_[path.string()];
    if (!slot.stored || slot.mtime != mtime || slot.size != size) {
      std::ifstream in(path, std::ios::binary);
      std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // With false as the last argument a syntax error yields a discarded value and no exception,
      // which the is_object test below then catches.
      auto doc = nlohmann::json::parse(text, nullptr, false);
      if (!doc.is_object()) {
        log("bundle: " + path.string() + " is not a resource map (not a JSON object)");
        // Also drops the table of an earlier good version, so the next view reads the file again.
        cache_.erase(path.string());
        continue;
      }
      auto stored = std::make_shared<std::unordered_map<std::string, std::string>>();
      stored->reserve(doc.size());
      for (auto& [logical, record] : doc.items()) {
        if (record.is_object() && record.contains("name") && record["name"].is_string())
          stored->emplace(logical, record["name"].get<std::string>());
      }
      slot = {mtime, size, std::move(stored)};
    }
    v.maps_.push_back({path.parent_path(), slot.stored});
  }
  return v;
}

ResourceMapIndex::Lookup ResourceMapIndex::View::find(const std::string& logicalName) const {
  // The first map that lists the name decides, even when its file is missing; later maps are not
  // tried.
  for (const auto& m : maps_) {
    auto it = m.stored->find(logicalName);
    if (it == m.stored->end()) continue;
    auto file = platform::FileSystem::tryResolveBelow(m.dir, it->second);
    if (!file) return {std::nullopt, "its stored name '" + it->second + "' is not a safe relative name"};
    std::error_code ec;
    if (!fs::is_regular_file(*file, ec)) return {std::nullopt, "its stored file " + file->string() + " is missing"};
    return {file, {}};
  }
  return {std::nullopt, "not in the resource map"};
}

}  // namespace vorn::devserver
