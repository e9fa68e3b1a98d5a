#pragma once
// The seven pattern lists that decide where each resource of the map lives
// and when it is downloaded. A variant supplies init(); the base has no lists
// of its own, so constructing it directly fails.
//
// A pattern matches a logical name when it occurs in it, '.' standing for any
// one character (PatternMatcher holds the rule).

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::resources {

class ResourceConfig {
 public:
  // Runs the base init(), which throws std::logic_error
  // "ResourceConfig.init must be overrided".
  ResourceConfig();
  virtual ~ResourceConfig() = default;
  ResourceConfig(const ResourceConfig&) = default;
  ResourceConfig& operator=(const ResourceConfig&) = default;

  std::vector<std::string> serverDirs;      // pathInServer, tested first
  std::vector<std::string> appStorageDirs;  // pathInStorage, tested third
  std::vector<std::string> appDirs;         // pathInApp, tested second
  std::vector<std::string> preloadDirs;     // pathInPreload
  std::vector<std::string> downloadDirs;    // pathInGui, extended by level
  std::vector<std::string> downloadDirs0;   // appended for levels up to 4
  std::vector<std::string> downloadDirsAll; // appended for levels above 4

  // Appends downloadDirsAll (level above 4) or downloadDirs0 to
  // downloadDirs. Never undone: a later preparation appends again, and the
  // repeated patterns change no match.
  void extendDownloadDirs(std::int32_t level);

  // The level list that names the extra files of a level:
  // "rewriterMobile_4.js" up to level 4, "rewriterMobile_19.js" for 5 to
  // 18, "rewriterMobile_99.js" from 19.
  static std::string levelListFile(std::int32_t level);

 protected:
  // For variants: they fill the lists by running their own init() from their
  // constructor, once the variant's members exist.
  struct DeferInit {};
  explicit ResourceConfig(DeferInit) {}

  virtual void init();
};

}  // namespace vorn::resources
