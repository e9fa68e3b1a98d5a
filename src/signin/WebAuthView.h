#pragma once
// The game's web sign-in page in the embedded web view, over the whole
// screen. The page is the configured sign-in page with a time stamp
// ("?time=" + calendar ms, fixed when the view is made); the last page of a
// sign-in is one whose address contains AUTH_MASK, and its query is the
// result:
//
//   .../mobile/auth.html?shard=w3&level=7&auser=...&asess=...
//
// gives authParams {"shard": "w3", "level": "7", ...}: texts exactly as they
// stand in the address, not percent-decoded; a piece without "=" is a field
// without a value (null). The first page completion arms the watchers: from
// then on every location change is looked at, and a completed page whose
// address contains one of closePages() (the maker's OAuth success address)
// sends the view back to the sign-in page, which then leads on to the result.
//
// Keys: the view listens on the application at the highest priority, so it
// hears them before the controller. Back is taken (default prevented, no
// other listener hears it): the page goes back in its history when it can,
// else the view sends "cancel". Menu and every other key pass on.
//
// Events: "connect" (authParams() holds the result), "cancel".
//
// The result address carries credentials: the log gets addresses without
// their query, and never a value of the result.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/PreloadContext.h"
#include "platform/app/KeyboardEvent.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/ListenerGroup.h"
#include "platform/web/WebView.h"

namespace vorn::platform {
class Stage;
}

namespace vorn::signin {

class WebAuthView : public platform::EventDispatcher {
 public:
  static constexpr const char* CONNECT = "connect";
  static constexpr const char* CANCEL = "cancel";
  static constexpr const char* AUTH_MASK = "mobile/auth.html";
  // Above every other listener of the application's keys.
  static constexpr int KEY_PRIORITY = 2147483647;

  // closePages: the maker's OAuth success address from the launcher's
  // settings (none when the settings have none).
  WebAuthView(platform::Stage* stage, std::shared_ptr<core::PreloadContext> context);
  ~WebAuthView() override;

  // Shows the page over the screen and loads it.
  void login();
  // Removes the key listener and the watchers, takes the page off the
  // screen and closes it, and drops the result. A second call does nothing.
  void destruct();

  // Null until a result has been parsed, and after destruct().
  const nlohmann::json& authParams() const;
  const std::shared_ptr<nlohmann::json>& authParamsPtr() const { return _authParams; }

  // The application's key-down listener.
  void keyDownHandler(platform::KeyboardEvent& event);

  const std::string& authPage() const { return _authPage; }
  const std::vector<std::string>& closePages() const { return closePages_; }
  // Null before login() and after destruct().
  const std::shared_ptr<platform::WebView>& webView() const { return _webView; }

  // The fields of a result address. Throws std::invalid_argument for an
  // address without "?" (the message does not repeat the address).
  static nlohmann::json parseResult(const std::string& location);
  // The address as the log may show it: without its query.
  static std::string withoutQuery(const std::string& location);

 private:
  void completeHandler();
  void locationChangeHandler(const std::string& location);
  void errorHandler(const platform::Event& event);
  void parseAuthParams(const std::string& location);

  std::shared_ptr<platform::WebView> _webView;
  platform::Stage* _stage = nullptr;
  std::string _authPage;
  std::shared_ptr<nlohmann::json> _authParams;
  std::shared_ptr<core::PreloadContext> _context;
  std::vector<std::string> closePages_;
  bool armed_ = false;
  bool connected_ = false;
  bool destructed_ = false;
  platform::ListenerGroup keyListeners_;
  platform::ListenerGroup viewListeners_;
};

}  // namespace vorn::signin
