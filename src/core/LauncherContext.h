#pragma once
// The launcher's settings, built once by the roof (the platform controller,
// or a tool that runs part of the launcher) and handed down to what needs
// them: stage commands reach them through the run's record
// (PreloadContext::launcher), other objects through their constructors.
// Nothing below the roof changes them, and no part keeps its own writable
// copy in a static, so a test builds the settings it needs and throws them
// away.

#include <cstdint>
#include <memory>
#include <string>

#include "core/DownloadLimits.h"
#include "core/Secret.h"

namespace vorn::resources {
class ResourceConfig;
}

namespace vorn::core {

struct LauncherContext {
  // The seven pattern lists the resource map is classified by. The rewriter
  // extends the level lists in place (for good, as the lists are shared).
  std::shared_ptr<resources::ResourceConfig> resourceLists;

  // Device class, read from the screen scale and the device flags when the
  // context is built.
  bool lowQuality = true;          // low-detail art ("gfx/low"), the screen scale's only kind
  bool useCacheDirectory = false;  // downloads below the cache directory
  bool iOS = false;                // no move of stored files into the cache

  // Every eleventh step of the tar parser waits for the next frame.
  bool tarCheckRecursive = false;
  // Parallel tar downloads of one update.
  unsigned downloadStreams = 3;
  // What a download may claim and how slow it may be before it is ended.
  DownloadLimits downloads;
  // How long an archive download may go without a byte before it is given
  // up (0: never). A deployment keeps the minute; tests shorten it.
  std::uint32_t tarTimeoutMs = 60000;

  // The application at the game service.
  int gameServiceId = 0;
  Secret gameServiceSecret;

  // The public key game modules must be signed with, as 64 hex digits; no
  // module runs while it is empty or not a key.
  std::string modulePublicKey;

  // The game's public web address (scheme and host), below which its
  // information pages live: the rules of the creation form link there.
  std::string publicWebHost;

  // The maker's OAuth success address: a web sign-in passes through its
  // page, from which the sign-in page is loaded again.
  std::string oauthSuccessUrl;
};

}  // namespace vorn::core
