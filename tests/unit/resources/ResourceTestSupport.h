#pragma once
// A fixture for the resource delivery on the testing backend: the manual
// loop, a scripted HTTP transport, storage root, cache directory and store
// in a temporary folder, launcher settings with the Android resource lists,
// and the statistics actions the stages send. Plus a builder of gzip members
// with any header.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "commerce/stats/StatManager.h"
#include "locale/Locale.h"
#include "platform/log/DebugConsole.h"
#include "platform/bundles/BundleManager.h"
#include "platform/fs/FileSystem.h"
#include "platform/store/LocalStore.h"
#include "platform/testing/ScriptedHttpTransport.h"
#include "resources/GZIP.h"
#include "resources/ResourceConfigAndroid.h"
#include "resources/URLRewriter.h"
#include "core/PreloadContext.h"
#include "support/TestSupport.h"

namespace vorn::test {

inline std::string deflateRawText(const std::string& text) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, static_cast<uLong>(text.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// One gzip member as bytes in a string, with the header fields a test asks for.
struct GzipMember {
  std::uint8_t flags = 0;
  std::string extra, name, comment;
  std::string text;

  std::string build() const {
    std::string b = {'\x1f', '\x8b', '\x08', static_cast<char>(flags), 0, 0, 0, 0, 0, 3};
    if (flags & resources::GZIP::FEXTRA) {
      b += static_cast<char>(extra.size() & 0xFF);
      b += static_cast<char>(extra.size() >> 8);
      b += extra;
    }
    if (flags & resources::GZIP::FNAME) b += name + '\0';
    if (flags & resources::GZIP::FCOMMENT) b += comment + '\0';
    if (flags & resources::GZIP::FHCRC) b += "\xAB\xCD";
    b += deflateRawText(text);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    for (std::uint32_t v : {crc, static_cast<std::uint32_t>(text.size())})
      for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  }
};

// The action of a statistics line ("...createEvent: categoty:first, action=X, level=3").
inline void recordStat(std::string_view line, std::vector<std::string>& out) {
  constexpr std::string_view head = "GoogleAnalyticsManager.createEvent: ";
  if (line.substr(0, head.size()) != head) return;
  const auto a = line.find(", action=");
  const auto l = line.rfind(", level=");
  if (a == std::string_view::npos || l == std::string_view::npos || l < a) return;
  out.emplace_back(line.substr(a + 9, l - a - 9));
}

inline std::string gzipped(const std::string& text) { return GzipMember{resources::GZIP::FNAME, {}, "f.js", {}, text}.build(); }

class ResourceTest : public LoopTest {
 protected:
  ResourceTest() {
    platform::FileSystem::setStorageRoot(dir.path() / "storage");
    platform::FileSystem::setCacheDirectory(dir.path() / "cache");
    platform::LocalStore::closeAll();
    platform::LocalStore::setDirectory(dir.path() / "store");
    settings->resourceLists = androidConfig();
    statsSink_ = platform::DebugConsole::addSink([this](std::string_view line) { recordStat(line, stats); });
  }
  ~ResourceTest() override {
    platform::DebugConsole::removeSink(statsSink_);
    // What the stages under test installed: the current map, the bundle
    // manager's resolver, the downloaded strings.
    commerce::StatManager::resetForTesting();
    platform::BundleManager::instance().reset();
    resources::URLRewriter::instance.reset();
    locale::Locale::resetForTesting();
    platform::LocalStore::closeAll();
  }

  static std::shared_ptr<resources::ResourceConfig> androidConfig() {
    return std::make_shared<resources::ResourceConfigAndroid>(resources::ResourceConfigAndroid::Sources{
        [](const std::string& key) { return locale::Locale::getString(key); }, "/low", "/75"});
  }

  // A run record with the fixture's settings.
  std::shared_ptr<core::PreloadContext> newRecord() const {
    auto c = std::make_shared<core::PreloadContext>();
    c->launcher = settings;
    return c;
  }

  std::shared_ptr<platform::LocalStore> store() { return platform::LocalStore::open("vornzone"); }
  // What the next process would find in the store.
  nlohmann::json persisted() {
    platform::LocalStore::closeAll();
    return store()->snapshot();
  }
  std::filesystem::path storage(const std::string& name) const { return dir.path() / "storage" / name; }
  std::filesystem::path cache(const std::string& name) const { return dir.path() / "cache" / name; }

  TempDir dir;
  platform::testing::ScriptedHttpTransport http;
  std::shared_ptr<core::LauncherContext> settings = std::make_shared<core::LauncherContext>();
  // The statistics actions sent, in order, read from the lines the
  // statistics facility writes for every action.
  std::vector<std::string> stats;

 private:
  std::uint64_t statsSink_ = 0;
};

}  // namespace vorn::test
