#pragma once
// The rate prompt. The game asks for it with "showRateWindow" on the stage
// event bus; unless the player has rated already, the game service's native
// prompt opens with the texts of the string table ("rate_titul", "rate_btn",
// "cancel") and the application's store page, without a feedback button.
// Five minutes after a prompt, and when the controller is made, it checks
// whether the player has rated; if so it sends "sendRateToServer" (with
// "googleId": the player's Google account, ORVSInitiator::googleId) on the
// bus for the game to report.
//
// Store keys of "vornzone": "rated" (read: set by the game, never here),
// "lastRate" (the calendar time of the last prompt), "googleId" (the
// account sent with the report). Without the game service on the device no
// prompt opens and the service is not asked; "lastRate" is still kept and
// the delayed check still runs on "rated" alone.
//
// States: idle, or waiting for the delayed check. A prompt while waiting
// opens again but schedules no second check.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/events/EventDispatcher.h"
#include "platform/events/ListenerGroup.h"
#include "platform/loop/Timer.h"

namespace vorn::commerce {

class RateController {
 public:
  static constexpr std::uint32_t _TIMER_DELAY = 300000;
  static constexpr const char* SHOW_RATE_WINDOW = "showRateWindow";
  static constexpr const char* SEND_RATE_TO_SERVER = "sendRateToServer";
  static constexpr const char* GOOGLE_ID = "googleId";
  static constexpr const char* STORE_PAGE_PATH = "/store/apps/details";
  static constexpr const char* STORE_PAGE_ID = "id";

  // storePage: the application's page in the store (storePageAddress()).
  RateController(platform::EventDispatcher& eventBus, std::string storePage);
  ~RateController();
  RateController(const RateController&) = delete;
  RateController& operator=(const RateController&) = delete;

  // The store page from a setting that names the store's web address and
  // the package id, as in "https://play.google.com/store/apps/details?id=PKG":
  // its scheme and host, the path "/store/apps/details" and the query "id="
  // with the package id, whatever else the setting carries. The empty text
  // (and a log line) for a setting that is not an address or names no
  // package.
  static std::string storePageAddress(const std::string& setting);

  const std::string& storePage() const { return _URL; }
  bool rated() const { return _rated; }
  // A delayed check is pending.
  bool waiting() const { return static_cast<bool>(_timer); }

 private:
  void checkRate();
  void checkAndSendToServer();
  void showRateHandler();
  void showRateWindow();
  void checkAndSendToServerAfterDelay();
  void timerCompleteHandler();

  const std::string _URL;
  platform::EventDispatcher& _eventBus;
  bool _rated = false;
  std::unique_ptr<platform::Timer> _timer;
  platform::ListenerGroup _busListeners;
  platform::ListenerGroup _timerListeners;
};

}  // namespace vorn::commerce
