#pragma once
// Start-up statistics: every part reports named actions (StatAction) here.
// Each action is written to the diagnostic log and, once init() has run and
// the game-service bridge is up, sent as an analytics event: the player's
// category ("first" on the first start on this device, "comeback" on every
// later one), the action, the label "level" and the player's level.
//
// The game module reports actions of its own through "sendStat" on the stage
// event bus, and "levelChanged" there makes statistics reread the stored
// level.

#include <functional>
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

  struct AnalyticsEvent {
    std::string category;
    std::string action;
    std::string label;
    int value = 0;
  };
  // Where analytics events go: the game-service bridge's analytics facade
  // installs itself here.
  using Sender = std::function<void(const AnalyticsEvent&)>;
  static void setSender(Sender sender);

  static void createEvent(const std::string& action);

  // Listens on the event bus and fixes the category for this run. The
  // listeners go away with the bus.
  static void init(platform::EventDispatcher& eventBus);

  // The controller's level at the start of every resource stage.
  static void setLevel(int level);
  static int level();
  static const std::string& category();

  // Tests only: back to the state before the first use (the sender stays).
  static void resetForTesting();
};

}  // namespace vorn::commerce
