#pragma once
// The launcher's side of starting the game-service library. The Android
// controller sets appId and secret from the build settings before start;
// init() runs once, before statistics. Every part that relies on the service
// asks inited() first.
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

namespace vorn::bridges::orvs {

class ORVSInitiator {
 public:
  ORVSInitiator() = delete;

  static constexpr const char* EXTENSION_ID = "ru.larvo.games.ORVService";

  // The application's id and secret at the game service. The secret is a
  // credential: it is handed to the service and never written anywhere.
  static inline int appId = 0;
  static inline std::string secret;
  // The player's Google account, learnt from the service's server data.
  static inline std::string googleId;

  static void init();
  // True once the service runs and is supported on this device.
  static bool inited();

  // The context init() opened, or null (no native half on this device).
  static std::shared_ptr<platform::ExtensionContext> extensionContext();

  // Tests only.
  static void setInitedForTesting(bool value);
  static void resetForTesting();
};

}  // namespace vorn::bridges::orvs
