#pragma once
// The launcher's side of starting the game-service library. init() runs once,
// before statistics, with the application's id and secret from the
// launcher's settings. Every part that relies on the service asks inited()
// first.
//
// For now init() only opens the native extension context (when the device
// has a native half for the service): the service start-up calls and the
// support check belong to the bridge core, which takes this context over.
// Until then inited() stays false, so statistics are logged but not sent and
// no user slot is touched.

#include <memory>
#include <string>

namespace vorn::platform {
class ExtensionContext;
}
namespace vorn::core {
struct LauncherContext;
}

namespace vorn::bridges::orvs {

class ORVSInitiator {
 public:
  ORVSInitiator() = delete;

  static constexpr const char* EXTENSION_ID = "ru.larvo.games.ORVService";

  // The player's Google account, learnt from the service's server data.
  static inline std::string googleId;

  // Takes the application's id and secret from the settings; the secret is a
  // credential, handed to the service and never kept where others read it.
  static void init(const core::LauncherContext& settings);
  // The id init() started the service with (0 before).
  static int appId();
  // True once the service runs and is supported on this device.
  static bool inited();

  // The context init() opened, or null (no native half on this device).
  static std::shared_ptr<platform::ExtensionContext> extensionContext();

  // Tests only.
  static void setInitedForTesting(bool value);
  static void resetForTesting();
};

}  // namespace vorn::bridges::orvs
