/*
 * Runs the bridge between the application and the native game service around one process-wide
 * State. init() opens the context, subscribes to its status events, starts the service and then
 * forwards application events. Outgoing operations are traced and pass through call(), which
 * answers null when no live context exists. Incoming status events go to handleStatus(), which
 * finds the signal in the route table and dispatches the decoded level. dispose() undoes the
 * subscriptions, the context and the signal listeners, so init() can run again.
 */
#include "bridges/orvs/ORVService.h"

#include <utility>

#include "core/Tracer.h"
#include "platform/app/Application.h"
#include "platform/events/ListenerGroup.h"
#include "platform/log/DebugConsole.h"
#include "platform/native/ExtensionContext.h"
#include "platform/values/Json.h"

namespace vorn::bridges::orvs {

namespace {

// Status levels come from the native half; a bound on nesting keeps a
// broken one from exhausting the stack when the value is copied.
constexpr int kMaxLevelNesting = 64;

// Shared by all the static methods. The group owns both the application and the context
// subscriptions, so one reset drops them together.
struct State {
  bool debug = false;
  bool initialised = false;
  std::shared_ptr<platform::ExtensionContext> context;
  platform::ListenerGroup listeners;
};

State& state() {
  static State s;
  return s;
}

void console(const std::string& line) { platform::DebugConsole::write(line); }

// Exactly one of the two signal pointers is set in each row; handleStatus() uses signal0 without a
// check whenever signal1 is null.
struct Route {
  const char* code;
  ORVSSignal1* signal1;
  ORVSSignal0* signal0;
};

const std::vector<Route>& routes() {
  static const std::vector<Route> table = {
      {"loadServerDataDidFinished", &ORVService::loadServerDataDidFinished, nullptr},
      {"loadPromoBannersDidFinished", &ORVService::loadPromoBannersDidFinished, nullptr},
      {"loadingPaymentsResponce", &ORVService::loadingPaymentsResponce, nullptr},
      {"paymentSuccessful", &ORVService::paymentSuccessful, nullptr},
      {"paymentFailed", &ORVService::paymentFailed, nullptr},
      {"harluneSupportDidReceiveError", &ORVService::harluneSupportDidReceiveError, nullptr},
      {"harluneSupportViewDidClosed", nullptr, &ORVService::harluneSupportViewDidClosed},
      {"samsungOnError", &ORVService::samsungOnError, nullptr},
      {"samsungNeedUpgrade", &ORVService::samsungNeedUpgrade, nullptr},
      {"showletOnLoadComplete", &ORVService::showletOnLoadComplete, nullptr},
      {"showletOnViewComplete", &ORVService::showletOnViewComplete, nullptr},
      {"showletOnNoAd", &ORVService::showletOnNoAd, nullptr},
  };
  return table;
}

// Strict on type: {"debug": true} counts, while {"debug": 1} and {"debug": "true"} do not. Options
// that are not an object give false.
bool optionIsTrue(const nlohmann::json& options, const char* key) {
  if (!options.is_object()) return false;
  auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

void listenToTheApplication() {
  auto& app = platform::Application::instance();
  auto& group = state().listeners;
  group.listen(app, platform::Event::ACTIVATE, [](platform::Event& e) {
    if (ORVService::debug()) console("onActivate " + e.type() + " | " + e.toString());
    ORVService::call("ORVS_onActivate");
  });
  group.listen(app, platform::Event::DEACTIVATE, [](platform::Event& e) {
    if (ORVService::debug()) console("onDeactivate " + e.type() + " | " + e.toString());
    ORVService::call("ORVS_onDeactivate");
  });
  group.listen<platform::InvokeEvent>(app, platform::InvokeEvent::INVOKE, [](platform::InvokeEvent& e) {
    // Starts for other reasons are not forwarded.
    if (e.reason != "notification") return;
    // A notification without a payload still counts as one: the service
    // gets an empty object.
    nlohmann::json first = e.arguments.is_array() && !e.arguments.empty() ? e.arguments[0] : nlohmann::json();
    if (first.is_null()) first = nlohmann::json::object();
    ORVService::call("ORVS_RunWithPush", {ORVService::toJSONText(first)});
  });
}

}  // namespace

bool ORVService::debug() { return state().debug; }

bool ORVService::initialised() { return state().initialised; }

std::shared_ptr<platform::ExtensionContext> ORVService::extensionContext() { return state().context; }

void ORVService::init(int appId, const core::Secret& secret, const nlohmann::json& options) {
  State& s = state();
  // The flag is only ever switched on here: a later init() without the option leaves it on, and so
  // does dispose(). It is read before the early return so that a second init() can still enable
  // tracing.
  if (optionIsTrue(options, "debug")) s.debug = true;
  if (s.debug) console(" ORVService.init() ");
  if (s.initialised) return;
  // Set before the context is opened, so it stays true on a device where none can be created.
  s.initialised = true;
  // The application's own start is recorded wherever calls are, and the
  // secret must not be.
  platform::ExtensionContext::redactInCallLog(EXTENSION_ID, "ORVS_ServiceInit", 1);
  s.context = platform::ExtensionContext::createExtensionContext(EXTENSION_ID);
  if (!s.context) {
    core::Tracer::add("ORVService.init: the game service is not present on this device");
  } else {
    // Subscribed before the service is started, so a status event raised during the start already
    // finds its listener.
    s.listeners.listen<platform::StatusEvent>(*s.context, platform::StatusEvent::STATUS, [](platform::StatusEvent& e) {
      if (ORVService::debug()) console("internal event.string= " + e.toString());
      ORVService::handleStatus(e.code, e.level);
    });
  }
  // Null options are sent as an empty object. Without a context this call only writes a console
  // line.
  call("ORVS_ServiceInit", {appId, secret.reveal(), toJSONText(options.is_null() ? nlohmann::json::object() : options)});
  listenToTheApplication();
}

bool ORVService::isSupported() {
  trace(" ORVService.isSupported() ");
  return toBoolean(call("ORVS_isSupported"));
}

std::string ORVService::joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += t;
  return out;
}

void ORVService::logCall(const char* name, const std::string& text) {
  // Skips the five characters of "ORVS_", so "ORVS_LogS" is traced as " ORVService.LogS() ". A
  // name passed here must carry that prefix.
  trace(std::string(" ORVService.") + (name + 5) + "() ", {text});
  call(name, {text});
}

void ORVService::sendHandleException(const std::string& description, const std::string& reason) {
  trace(" ORVService.sendHandleException() ", {description, reason});
  call("ORVS_HandleException", {description, reason});
}

void ORVService::bonusInformer(const nlohmann::json& bonusId) {
  trace(" ORVService.bonusInformer() ", {bonusId});
  call("ORVS_bonusInformer", {bonusId});
}

void ORVService::loadServerData() {
  trace(" ORVService.loadServerData() ");
  call("ORVS_LoadData");
}

void ORVService::loadPromoBanner() {
  trace(" ORVService.loadPromoBanner() ");
  call("ORVS_loadPromoBanner");
}

// Subscriptions go first, so no event reaches the bridge through them while the context is being
// closed. Calling it without a context, or twice, is harmless because each step accepts an empty
// state. Application code must add its signal listeners again after a restart, since they are
// removed here.
void ORVService::dispose() {
  State& s = state();
  s.listeners.reset();
  if (s.context) s.context->dispose();
  s.context.reset();
  for (const auto& r : routes()) {
    if (r.signal1) r.signal1->removeAll();
    if (r.signal0) r.signal0->removeAll();
  }
  s.initialised = false;
}

// The route is looked up before the level is parsed, so an unknown code with malformed text is
// only logged. For a known code the level is parsed even when the signal carries nothing, so bad
// text throws there as well.
void ORVService::handleStatus(const std::string& code, const std::string& level) {
  const Route* route = nullptr;
  for (const auto& r : routes())
    if (code == r.code) route = &r;
  if (!route) {
    console("TEST handleStatusEvent= [" + code + "]");
    return;
  }
  nlohmann::json value;
  if (!level.empty()) value = platform::parseJson(level, kMaxLevelNesting);
  if (route->signal1)
    route->signal1->dispatch(value);
  else
    route->signal0->dispatch();
}

nlohmann::json ORVService::call(const std::string& name, const std::vector<nlohmann::json>& args) {
  State& s = state();
  // The context is checked for disposal too, because extensionContext() hands out shared ownership
  // and a holder could have disposed of it.
  if (!s.context || s.context->disposed()) {
    console("ORVService: no game service to call " + name);
    return nullptr;
  }
  return s.context->call(name, args);
}

void ORVService::trace(const std::string& operation, const std::vector<nlohmann::json>& args) {
  // Returns before any argument is turned into text, so with debug off only building the argument
  // list costs anything.
  if (!state().debug) return;
  std::string line = operation;
  // The separator goes before each argument but the first: two arguments give "first, second"
  // after the operation.
  for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + core::traceText(args[i]);
  console(line);
}

bool ORVService::toBoolean(const nlohmann::json& answer) { return answer.is_boolean() && answer.get<bool>(); }

std::optional<nlohmann::json> ORVService::parseAnswer(const nlohmann::json& answer) {
  // Null stands for no answer both before decoding and after it; other non-string values are
  // returned unchanged.
  if (answer.is_null()) return std::nullopt;
  if (!answer.is_string()) return answer;
  nlohmann::json value = platform::parseJson(answer.get_ref<const std::string&>(), kMaxLevelNesting);
  if (value.is_null()) return std::nullopt;
  return value;
}

std::string ORVService::toJSONText(const nlohmann::json& value) { return platform::toJsonText(value); }

void ORVService::resetForTesting() {
  dispose();
  state().debug = false;
}

}  // namespace vorn::bridges::orvs
