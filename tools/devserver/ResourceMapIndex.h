#pragma once
// Finds the resource maps ("rewriterMobile.js") of a content folder and turns
// logical names into the stored files that the bundle route sends.
//
// The bundle address is the domain root ("/bundle") while the map and the
// stored files lie in the server folder (CONTENT/vorn/ for a server path of
// "/vorn/"), so the route cannot know the folder from the request. It looks
// for maps breadth first: CONTENT/rewriterMobile.js, then one folder down,
// then two, down to MAX_DEPTH, and uses every map of the shallowest depth
// that has any (in name order; the first map that lists a name wins).
// Hidden folders are not searched. Stored names are resolved below the
// folder of their map through the one path check. A map is parsed again only
// when its file changed (size or modification time).

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorn::devserver {

class ResourceMapIndex {
 public:
  static constexpr int MAX_DEPTH = 3;
  static constexpr const char* MAP_NAME = "rewriterMobile.js";

  explicit ResourceMapIndex(std::filesystem::path contentDir);

  // The stored file of a logical name, or nothing with the reason in why.
  struct Lookup {
    std::optional<std::filesystem::path> file;
    std::string why;
  };
  // One consistent view of the maps for one request.
  class View {
   public:
    Lookup find(const std::string& logicalName) const;
    bool empty() const { return maps_.empty(); }

   private:
    friend class ResourceMapIndex;
    struct Map {
      std::filesystem::path dir;
      std::shared_ptr<const std::unordered_map<std::string, std::string>> stored;
    };
    std::vector<Map> maps_;
  };

  // Maps that cannot be read or parsed are left out with a line through log.
  View view(const std::function<void(const std::string&)>& log);

 private:
  std::vector<std::filesystem::path> locate() const;

  struct Cached {
    std::filesystem::file_time_type mtime;
    std::uintmax_t size = 0;
    std::shared_ptr<const std::unordered_map<std::string, std::string>> stored;
  };
  std::filesystem::path contentDir_;
  std::mutex mutex_;
  std::unordered_map<std::string, Cached> cache_;
};

}  // namespace vorn::devserver
