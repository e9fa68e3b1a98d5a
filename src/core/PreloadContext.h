#pragma once
// The run's shared record: where the game lives (web address with the shard,
// server folder, sign-in page), the Google client id, the test flag, the
// player's level, the server's version and the resource map. Every address
// is derived from the domain, so replacing the shard moves all of them.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "core/LauncherContext.h"
#include "platform/values/Url.h"

namespace vorn::resources {
class URLRewriter;
class ResourceTable;
}  // namespace vorn::resources

namespace vorn::core {

class PreloadContext {
 public:
  // The resource map's table: logical name to its placement record.
  using ResourceHash = resources::ResourceTable;

  // Fills the record from the packaged configuration document; the root
  // element's name plays no part, a missing element reads as empty text.
  void parseXML(const pugi::xml_document& config);

  // Puts the shard of the sign-in result in front of the host. Only a
  // configuration with a default shard uses shards at all; an absent or empty
  // shard, or one that is not a host label, changes nothing.
  void replaceShard(const std::optional<std::string>& shard);

  // None while no domain was read: nothing may be requested from an address
  // that has lost its host.
  std::optional<std::string> domain() const;       // scheme://[shard.]host[:port]
  std::optional<std::string> authPage() const;     // domain + authPage
  std::optional<std::string> rewriterUrl() const;  // domain + rewriterUrl
  std::optional<std::string> serverPath() const;   // domain + serverPath
  bool isTest() const { return _isTest; }
  const std::string& googleId() const { return _googleId; }

  // The launcher's settings; a record made without them reads the defaults.
  std::shared_ptr<const LauncherContext> launcher;
  const LauncherContext& settings() const;

  // Set by the resource-map stage.
  std::shared_ptr<resources::URLRewriter> urlRewriter;
  std::shared_ptr<const ResourceHash> hash;
  int level = 0;
  std::string version = "v0";

 private:
  std::string _serverPathPart;
  std::string _rewriterUrlPart;
  std::string _authPagePart;
  std::optional<platform::Url> _domain;
  std::string _shard;  // with its trailing dot
  bool _hasShard = false;
  std::string _googleId;
  bool _isTest = false;
};

}  // namespace vorn::core
