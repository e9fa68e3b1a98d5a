#pragma once
// The launcher's side of starting the game-service library. init() runs
// once, before statistics, with the application's id and secret from the
// launcher's settings: it starts the bridge (ORVService) with an empty
// options object and asks the service whether it runs on this device. That
// answer is inited(); every part that relies on the service asks it first
// (statistics events, user registration, signal subscriptions, the rating
// prompt).

#include <string>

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

  // The secret is a credential: handed to the service and kept nowhere.
  static void init(const core::LauncherContext& settings);
  // The id init() started the service with (0 before).
  static int appId();
  // The service is started and supported on this device.
  static bool inited();

  // Tests only: the bridge disposed and everything back to the start.
  static void resetForTesting();
};

}  // namespace vorn::bridges::orvs
