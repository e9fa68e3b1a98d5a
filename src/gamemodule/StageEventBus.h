#pragma once
// The stage event bus: the event dispatcher of the display root (the stage),
// shared by the launcher and the game module. These are the events that
// cross it, with who sends them.

namespace vorn::gamemodule {

struct StageEventBus {
  // Game to launcher, no payload: the player changes account.
  static constexpr const char* CLEAR_AND_LOGIN = "clearAndLogin";
  // Game to launcher, a DataEvent whose data is a statistics action name.
  static constexpr const char* SEND_STAT = "sendStat";
  // Game to launcher, a platform::DataObjectEvent whose data is the
  // PurchaseItemData (commerce/purchases) to buy.
  static constexpr const char* PURCHASE = "purchase";
  // Game to launcher, no payload: the rate prompt.
  static constexpr const char* SHOW_RATE_WINDOW = "showRateWindow";
  // Launcher to all, no payload: the stored level may have changed.
  static constexpr const char* LEVEL_CHANGED = "levelChanged";
  // Launcher to game, a DynamicEvent with "googleId" (text).
  static constexpr const char* SEND_RATE_TO_SERVER = "sendRateToServer";
};

}  // namespace vorn::gamemodule
