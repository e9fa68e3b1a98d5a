#pragma once
// Start-up statistics: every part reports named actions (StatAction) here.
// Each action is written to the diagnostic log and, once init() has run and
// the game-service bridge is up (ORVSInitiator::inited), sent through the
// bridge's analytics (ORVSGoogleAnalytics::createEvent): the player's
// category ("first" on the first start on this device, "comeback" on every
// later one), the action, the label "level" and the player's level.
//
// The game module reports actions of its own through "sendStat" on the stage
// event bus, and "levelChanged" there makes statistics reread the stored
// level.

#include <string>

#include "platform/events/EventDispatcher.h"

namespace vorn::commerce {

class StatManager {
 public:
  StatManager() = delete;

  static constexpr const char* FIRST = "first";
  static constexpr const char* COMEBACK = "comeback";
  static constexpr const char* LABEL = "level";
  static constexpr const char* SEND_STAT = "sendStat";

  static void createEvent(const std::string& action);

  // Listens on the event bus and fixes the category for this run. The
  // listeners go away with the bus.
  static void init(platform::EventDispatcher& eventBus);

  // The controller's level at the start of every resource stage.
  static void setLevel(int level);
  static int level();
  static const std::string& category();

  // Tests only: back to the state before the first use.
  static void resetForTesting();
};

}  // namespace vorn::commerce
