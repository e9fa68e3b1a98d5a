// The resource map reader and the pattern matcher on arbitrary bytes. The
// reader must either throw ResourceMapError or give a table whose every
// entry is found under its name, has a stored name and, once classified,
// carries exactly the flags the plain matching rule gives; the digests it
// kept are the same whichever way the text is read. The same bytes,
// cut into lines, also serve as patterns and names for a compiled matcher
// that must agree with the plain rule.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/PatternMatcher.h"
#include "locale/Locale.h"
#include "resources/ResourceConfigAndroid.h"
#include "resources/ResourceMapReader.h"

using namespace vorn::resources;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The lists read their locale keys from the built-in string table, as at start-up.
std::string builtInText(const std::string& key) { return vorn::locale::Locale::getString(key); }

void checkMap(std::string_view text) {
  static const ResourceConfigAndroid base({builtInText, "/low", "/75"});
  ResourceMapReader reader;
  ResourceMapReport report;
  ResourceTable table;
  try {
    table = reader.read(text, &report);
  } catch (const ResourceMapError&) {
    std::string copy(text);
    try {
      reader.readInPlace(copy);
      require(false);  // both ways of reading agree on rejection
    } catch (const ResourceMapError&) {
    }
    return;
  }
  require(report.samples.size() <= ResourceMapReport::kMaxSamples);
  require(report.samples.size() <= report.skippedEntries + report.sizeReplaced + report.digestsDropped);

  ResourceConfigAndroid config = base;
  config.extendDownloadDirs(text.size() % 2 ? 4 : 19);
  table.classify(config);
  for (const auto& e : table.list()) {
    require(table.find(e.key) == &e);
    require(!e.md5Name.empty());
    require(int(e.pathInServer) + int(e.pathInApp) + int(e.pathInStorage) <= 1);
    const bool server = PatternMatcher::matchesAny(e.key, config.serverDirs);
    const bool app = !server && PatternMatcher::matchesAny(e.key, config.appDirs);
    const bool storage = !server && !app && PatternMatcher::matchesAny(e.key, config.appStorageDirs);
    require(e.pathInServer == server && e.pathInApp == app && e.pathInStorage == storage);
    require(e.pathInPreload == PatternMatcher::matchesAny(e.key, config.preloadDirs));
    require(e.pathInGui == PatternMatcher::matchesAny(e.key, config.downloadDirs));
  }

  std::string copy(text);
  const ResourceTable again = reader.readInPlace(copy);
  require(copy == text);
  require(again.size() == table.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    require(again.list()[i].key == table.list()[i].key);
    require(again.list()[i].md5Name == table.list()[i].md5Name);
    require(again.list()[i].size == table.list()[i].size);
    const auto* d1 = again.sha256(again.list()[i]);
    const auto* d2 = table.sha256(table.list()[i]);
    require((d1 == nullptr) == (d2 == nullptr) && (!d1 || *d1 == *d2));
  }
}

// Lines up to the first empty line are patterns, in lists of three; the
// rest are names.
void checkMatcher(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= text.size();) {
    const auto nl = std::min(text.find('\n', at), text.size());
    lines.emplace_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  std::vector<std::vector<std::string>> lists(1);
  std::size_t i = 0;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    if (lists.back().size() == 3 && lists.size() < PatternMatcher::kMaxLists) lists.emplace_back();
    lists.back().push_back(lines[i]);
  }
  std::vector<std::span<const std::string>> spans(lists.begin(), lists.end());
  const PatternMatcher matcher(spans);
  for (; i < lines.size(); ++i) {
    std::uint32_t want = 0;
    for (std::size_t l = 0; l < lists.size(); ++l)
      if (PatternMatcher::matchesAny(lines[i], lists[l])) want |= 1u << l;
    require(matcher.match(lines[i]) == want);
    const std::string& other = i > 0 ? lines[i - 1] : lines[i];
    std::uint32_t a = 0, b = 0;
    matcher.matchTwo(lines[i], other, a, b);
    require(a == want && b == matcher.match(other));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkMap(text);
  if (size <= 4096) checkMatcher(text);
  return 0;
}
