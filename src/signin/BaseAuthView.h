#pragma once
// The sign-in flow both ways share, as a template whose account steps a
// subclass supplies (GoogleAuthView for the device's Google accounts).
//
// login() chooses the way from the store: the stored way differs from this
// view's (or there is none) while a level is stored, or the stored way is
// "web": the web sign-in page (WebAuthView). Otherwise the native way:
//
//   requestAccounts()            the subclass fills _accaunts, then show()
//   show()                       none: the web page; the stored previous
//                                account still there: straight on; several
//                                (or "changeAccaunts", or _showOneAccaunt):
//                                the chooser; one: that one
//   requestIdentificationToken() the subclass gets a credential, then
//                                sendToServer(), or cancelHandler() on failure
//   sendToServer()               POSTs createRequest(); the JSON answer is the
//                                new authParams: "FAIL" ends the application,
//                                "created" finishes, else character creation
//
// A finished sign-in stores the way, the account, "changeAccaunts" false and
// the domain after the answer's shard replaced the default one (flushed),
// and sends "connect". The chooser's and the creation form's social buttons
// and a failed credential lead to the web page (cancelHandler()); Back on
// the web page's first screen starts again at login().
//
// Before the chooser, the creation form or the web page go up, the view
// sends a bubbling "hideSplash" on the main container.
//
// Nothing of the credential or of the answer reaches the log.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/views/IAuthView.h"
#include "core/PreloadContext.h"
#include "platform/bundles/BundleManager.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/events/ListenerGroup.h"
#include "platform/net/URLLoader.h"
#include "platform/net/URLRequest.h"

namespace vorn::platform {
class LocalStore;
class Stage;
}  // namespace vorn::platform

namespace vorn::signin {

class AccauntsWindow;
class CreateController;
class WebAuthView;

class BaseAuthView : public core::IAuthView {
 public:
  static constexpr const char* HIDE_SPLASH = "hideSplash";
  static constexpr const char* TIMING = "sendToServer";

  BaseAuthView(std::shared_ptr<platform::DisplayObjectContainer> mainContainer,
               std::shared_ptr<core::PreloadContext> context,
               platform::BundleManager& bundles = platform::BundleManager::instance());
  ~BaseAuthView() override;

  void login() override;
  void destruct() override;
  // The result; final once "connect" went out. Null after destruct().
  const nlohmann::json& authParams() const override;
  const std::shared_ptr<nlohmann::json>& authParamsPtr() const { return _authParams; }

  const std::string& connectType() const { return _connectType; }
  const std::optional<std::vector<std::string>>& accaunts() const { return _accaunts; }
  const std::string& accauntName() const { return _accauntName; }
  // What is on screen, each null while it is not.
  const std::shared_ptr<AccauntsWindow>& accauntsWindow() const { return _accauntsWindow; }
  const std::shared_ptr<CreateController>& createController() const { return _create; }
  const std::shared_ptr<WebAuthView>& webAuthView() const { return _webView; }

 protected:
  // The template operations; the base versions throw std::logic_error
  // "Method BaseAuthView.<name> must be overrided".
  virtual std::optional<std::string> readPrevAccaunt();
  virtual void savePrevAccaunt();
  virtual void requestAccounts();
  virtual void requestIdentificationToken();
  virtual platform::URLRequest createRequest();

  // Fixed steps for the subclass to call.
  void show();
  void sendToServer();
  // Gives up the native way: the chooser and the creation form go, the web
  // page comes.
  virtual void cancelHandler();

  // Runs fn at the main container's next frame (one wait at a time; a new
  // one replaces the one pending). Nothing runs after destruct().
  void waitNextFrame(std::function<void()> fn);
  bool destructed() const { return destructed_; }

  std::shared_ptr<core::PreloadContext> _context;
  std::optional<std::vector<std::string>> _accaunts;
  std::string _connectType;
  std::string _accauntName;
  bool _showOneAccaunt = false;
  std::weak_ptr<platform::Stage> _stage;
  std::shared_ptr<WebAuthView> _webView;
  std::shared_ptr<platform::DisplayObjectContainer> _mainContainer;
  std::shared_ptr<platform::URLLoader> _authLoader;
  std::shared_ptr<CreateController> _create;
  std::shared_ptr<AccauntsWindow> _accauntsWindow;
  std::shared_ptr<platform::LocalStore> _so;
  std::shared_ptr<nlohmann::json> _authParams;

 private:
  void authCompleteHandler();
  void authErrorHandler(const platform::Event& event);
  void finishNative();
  void showWebView();
  void webConnectHandler();
  void webCancelHandler();
  void replaceShard();
  void hideSplash();
  void flush(const char* where);
  void removeAccauntsWindow();
  void removeCreate();
  void removeWebView();
  platform::Stage* screen() const;

  platform::BundleManager& bundles_;
  bool destructed_ = false;
  platform::ListenerGroup frameListeners_;
  platform::ListenerGroup chooserListeners_;
  platform::ListenerGroup createListeners_;
  platform::ListenerGroup webListeners_;
  platform::ListenerGroup loaderListeners_;
};

}  // namespace vorn::signin
