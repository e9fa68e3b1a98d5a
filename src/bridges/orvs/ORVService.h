#pragma once
// The core of the game-service bridge: the application's half of the makers'
// native game-service library ("ru.larvo.games.ORVService"). init() opens
// the native extension context and starts the service with the
// application's id and secret; the application's activation, deactivation
// and start from a push notification are forwarded; the service's status
// events become typed signals (one per status code, table in
// ORVService.cpp); the core calls below and the facades (ORVSUsers,
// ORVSBank, ORVSGoogleAnalytics, ...) reach the native half through call().
//
// Everything is static: the service is one per process and lives until the
// application ends (dispose() exists for a full restart and for tests).
//
// A device without the native half: init() still marks the bridge started,
// the log says the service is missing, and every call does nothing and
// answers null (false, none) — the same as a service that says it is not
// supported.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridges/orvs/signals/ORVSSignal0.h"
#include "bridges/orvs/signals/ORVSSignal1.h"
#include "core/Secret.h"
#include "core/TraceText.h"

namespace vorn::platform {
class ExtensionContext;
}

namespace vorn::bridges::orvs {

class ORVService {
 public:
  ORVService() = delete;

  static constexpr const char* EXTENSION_ID = "ru.larvo.games.ORVService";
  static constexpr const char* DEFAULT_EXCEPTION_REASON = "UserException";

  // One signal per kind of status event; each carries the event's level
  // decoded from JSON (null for an empty level), except the support page's
  // closing, which carries nothing.
  static inline ORVSSignal1 loadServerDataDidFinished;
  static inline ORVSSignal1 loadPromoBannersDidFinished;
  static inline ORVSSignal1 loadingPaymentsResponce;
  static inline ORVSSignal1 paymentSuccessful;
  static inline ORVSSignal1 paymentFailed;
  static inline ORVSSignal1 harluneSupportDidReceiveError;
  static inline ORVSSignal0 harluneSupportViewDidClosed;
  static inline ORVSSignal1 samsungOnError;
  static inline ORVSSignal1 samsungNeedUpgrade;
  static inline ORVSSignal1 showletOnLoadComplete;
  static inline ORVSSignal1 showletOnViewComplete;
  static inline ORVSSignal1 showletOnNoAd;

  // Set by a true "debug" option at init(): every operation of the bridge
  // then writes a line to the debug console.
  static bool debug();
  static bool initialised();
  // The native context, or null (not started, disposed, or no native half).
  static std::shared_ptr<platform::ExtensionContext> extensionContext();

  // Starts the service once: "ORVS_ServiceInit" with the id, the secret and
  // the options as JSON text. A second init() changes nothing but the debug
  // flag. The secret crosses to the native half here and nowhere else.
  static void init(int appId, const core::Secret& secret, const nlohmann::json& options);
  // True only when the native half answers a boolean true.
  static bool isSupported();

  template <class... Values>
  static void LogS(const Values&... values) {
    logCall("ORVS_LogS", joined({core::traceText(values)...}));
  }
  template <class... Values>
  static void Log(const Values&... values) {
    logCall("ORVS_Log", joined({core::traceText(values)...}));
  }
  static void sendHandleException(const std::string& description, const std::string& reason = DEFAULT_EXCEPTION_REASON);
  static void bonusInformer(const nlohmann::json& bonusId);
  static void loadServerData();
  static void loadPromoBanner();

  // Releases the native context, empties every signal and clears
  // initialised(); a later init() starts again.
  static void dispose();

  // What one status event of the native half does: the level (JSON text or
  // empty) is decoded and the code's signal dispatched with it. A level that
  // is not JSON throws platform::JsonError, which on the loop becomes an
  // uncaught error; no signal is dispatched then. An unknown code only
  // writes "TEST handleStatusEvent= [code]" to the debug console.
  static void handleStatus(const std::string& code, const std::string& level);

  // --- For the facades of the bridge.
  // One native call; null when there is no context to call.
  static nlohmann::json call(const std::string& name, const std::vector<nlohmann::json>& args = {});
  // With debug on: the operation's line, then its arguments, to the console.
  static void trace(const std::string& operation, const std::vector<nlohmann::json>& args = {});
  // Answers read as a boolean: true only for a boolean true.
  static bool toBoolean(const nlohmann::json& answer);
  // An answer that is JSON text, decoded: none for no answer (or "null");
  // text that is not JSON throws platform::JsonError. An answer the half
  // hands over already decoded is taken as it is.
  static std::optional<nlohmann::json> parseAnswer(const nlohmann::json& answer);
  // Structured arguments travel as JSON text.
  static std::string toJSONText(const nlohmann::json& value);

  // Tests only: dispose() and the debug flag off.
  static void resetForTesting();

 private:
  static std::string joined(const std::vector<std::string>& texts);
  static void logCall(const char* name, const std::string& text);
};

}  // namespace vorn::bridges::orvs
