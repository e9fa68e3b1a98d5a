// Status events come from the native halves of the two bridges: a code and a
// level text. Whatever they hold must end in a dispatched event, the
// unknown-code line or a JsonError; nothing else may escape and nothing may
// crash. Input: the code, a line break, the level (which may be in the
// repeat form of FuzzInput.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "bridges/orvs/ORVService.h"
#include "bridges/qesocial/QeSocial.h"
#include "platform/log/DebugConsole.h"
#include "platform/values/Json.h"

namespace {

// A listener on every signal and event, so the records are read and the
// event objects built as a subscriber would see them.
struct Listeners {
  Listeners() {
    vorn::platform::DebugConsole::setStderrEnabled(false);
    using vorn::bridges::orvs::ORVService;
    for (auto* s : {&ORVService::loadServerDataDidFinished, &ORVService::loadingPaymentsResponce,
                    &ORVService::paymentSuccessful, &ORVService::showletOnNoAd})
      s->add(l1);
    for (const char* type : {"qes_login", "qes_currentUser", "qes_user_list", "qes_post", "qes_invite",
                             "qes_google_plus_id_token", "qes_games_get_score", "qes_games_get_achievement_list",
                             "qes_google_is_logged_in"})
      handles.push_back(vorn::bridges::qesocial::QeSocial::listen(type, [](vorn::platform::Event& e) {
        std::string text = e.toString();
        if (text.empty()) __builtin_trap();
      }));
  }
  vorn::bridges::orvs::ORVSSignal1::Listener l1 =
      vorn::bridges::orvs::ORVSSignal1::listener([](const nlohmann::json& v) { (void)v.dump(); });
  std::vector<vorn::platform::ListenerHandle> handles;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Listeners listeners;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto nl = input.find('\n');
  std::string code(input.substr(0, nl));
  // The level may be in the repeat form, for depth.
  const std::string_view levelPart = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
  std::string expanded;
  std::string level(vorn::fuzz::expandInput(reinterpret_cast<const std::uint8_t*>(levelPart.data()), levelPart.size(),
                                            expanded));
  try {
    vorn::bridges::orvs::ORVService::handleStatus(code, level);
  } catch (const vorn::platform::JsonError&) {
  }
  try {
    vorn::bridges::qesocial::QeSocial::handleStatus(code, level);
  } catch (const vorn::platform::JsonError&) {
  }
  return 0;
}
