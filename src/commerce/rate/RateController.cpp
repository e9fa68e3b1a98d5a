/*
 * Decides when to prompt for a rating and when to report one. Both paths go through checkRate(),
 * which refreshes _rated: a "showRateWindow" event leads to the prompt if it is false, and
 * checkAndSendToServer() sends the report if it is true. A prompt starts a one-shot timer whose
 * end runs the report check once. The existence of _timer is the waiting state.
 */
#include "commerce/rate/RateController.h"

#include "bridges/orvs/ORVSInitiator.h"
#include "bridges/orvs/ORVSRate.h"
#include "core/StoreKeys.h"
#include "core/Tracer.h"
#include "locale/Locale.h"
#include "platform/events/DynamicEvent.h"
#include "platform/loop/Loop.h"
#include "platform/store/LocalStore.h"
#include "platform/values/Url.h"

namespace vorn::commerce {

namespace {

using bridges::orvs::ORVSInitiator;
using bridges::orvs::ORVSRate;

// Opened at every use, as every part that shares the store does: a kept
// pointer would outlive a store closed under it.
std::shared_ptr<platform::LocalStore> so() { return platform::LocalStore::open(core::StoreKeys::STORE_NAME); }

// "rated" is the game's to write; any non-empty, non-zero value counts.
bool storedRated() {
  const nlohmann::json v = so()->get(core::StoreKeys::RATED);
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return v.is_object() || v.is_array();
}

// A failed save is logged and goes no further, so it stops neither the prompt nor the report.
void persist(const char* what) {
  try {
    so()->flush();
  } catch (const std::exception& e) {
    core::Tracer::add(std::string("RateController: ") + what + " was not saved:", e.what());
  }
}

}  // namespace

std::string RateController::storePageAddress(const std::string& setting) {
  auto url = platform::Url::tryParse(setting);
  if (!url || url->host.empty() || (url->scheme != "https" && url->scheme != "http")) {
    core::Tracer::add("RateController: the store page setting is no web address; the prompt opens no page");
    return {};
  }
  std::string package;
  // The first non-empty "id" wins, and other parameters are dropped: "id=&id=PKG&hl=ru" ends up as
  // "id=PKG".
  for (const auto& [name, value] : platform::formDecode(url->query.value_or("")))
    if (name == STORE_PAGE_ID && package.empty()) package = value;
  if (package.empty()) {
    core::Tracer::add("RateController: the store page setting names no package (\"id\"); the prompt opens no page");
    return {};
  }
  return url->origin() + STORE_PAGE_PATH + "?" + platform::formEncode({{STORE_PAGE_ID, package}});
}

// The report can go out from inside this constructor, so whoever handles "sendRateToServer" must
// be on the bus before then. With "rated" already stored, nothing is sent at this point.
RateController::RateController(platform::EventDispatcher& eventBus, std::string storePage)
    : _URL(std::move(storePage)), _eventBus(eventBus) {
  _busListeners.listen(_eventBus, SHOW_RATE_WINDOW, [this](platform::Event&) { showRateHandler(); });
  if (!storedRated()) checkAndSendToServer();
}

// Members are destroyed in reverse order of declaration, so both listener groups go before the
// timer.
RateController::~RateController() = default;

// The stored flag takes precedence, and the service is asked only when that flag is unset. _rated
// is overwritten on each call, so an earlier true from the service does not stick by itself.
void RateController::checkRate() {
  _rated = storedRated();
  if (ORVSInitiator::inited() && !_rated) {
    _rated = ORVSRate::isRateIt();
    core::Tracer::add(std::string("check Rated rated:") + (_rated ? "true" : "false"));
  }
}

void RateController::checkAndSendToServer() {
  checkRate();
  if (!_rated) return;
  core::Tracer::add("RateController.sendToServer()");
  const std::string googleId = ORVSInitiator::googleId;
  platform::DynamicEvent report(SEND_RATE_TO_SERVER, {{GOOGLE_ID, googleId}});
  // Stored before the event is dispatched, so its handlers already find the account in the store.
  so()->set(core::StoreKeys::GOOGLE_ID, googleId);
  persist("the rating's account");
  _eventBus.dispatchEvent(report);
}

void RateController::showRateHandler() {
  core::Tracer::add("RateController.showRateHandler(event)");
  checkRate();
  if (!_rated) showRateWindow();
}

void RateController::showRateWindow() {
  core::Tracer::add("RateController.showRateWindow()");
  // The texts and the address are set before RateIt() opens the prompt.
  if (ORVSInitiator::inited()) {
    ORVSRate::setAlertTitle(locale::Locale::getString("rate_titul"));
    ORVSRate::setAlertRateButton(locale::Locale::getString("rate_btn"));
    ORVSRate::setAlertCancelButton(locale::Locale::getString("cancel"));
    ORVSRate::setRateURL(_URL);
    ORVSRate::RateIt(false);
  }
  so()->set(core::StoreKeys::LAST_RATE, platform::calendarTime());
  persist("the time of the prompt");
  checkAndSendToServerAfterDelay();
}

void RateController::checkAndSendToServerAfterDelay() {
  core::Tracer::add("RateController.checkAndSendToServerAfterDelay()");
  // A prompt two minutes after the first leaves the running timer alone, so the single check still
  // comes five minutes after the first.
  if (_timer) return;
  _timer = std::make_unique<platform::Timer>(_TIMER_DELAY);
  _timerListeners.listen(*_timer, platform::TimerEvent::TIMER, [this](platform::Event&) { timerCompleteHandler(); });
  _timer->start();
}

void RateController::timerCompleteHandler() {
  core::Tracer::add("RateController.timerCompleteHandler(event)");
  _timer->stop();
  _timerListeners.reset();
  // The timer goes while its own tick runs; it checks for that before it
  // goes on.
  _timer.reset();
  // Runs after the timer is released, so waiting() is already false and a prompt raised while the
  // report is handled can schedule a check of its own.
  checkAndSendToServer();
}

}  // namespace vorn::commerce
