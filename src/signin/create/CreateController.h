#pragma once
// Character creation for an account the server knows but that has no
// character yet. Made with the main container, the sign-in result (the same
// object as the sign-in view's, changed in place), the run's record and the
// account's name, it puts the screen up at once: the background picture and
// the form under the account bar.
//
// It answers the form through one HTTPConnect, so requests go out in turn:
// a nickname check POSTs "nick" to domain + "/fcgi/check_nick.php" and
// hands the answer (null when the check failed) to the check's callback; a
// creation POSTs fraction_id, avatar_id, sex, srv, nick, lang "ru", auser
// and asess to domain + "/fcgi/create.php", copies the answer's shard,
// level and anick into the sign-in result (a field the answer lacks is
// removed there), sends the "created" statistics action and dispatches
// "connect". A creation that fails changes nothing: the form stays and Play
// may be pressed again. While a creation is outstanding further presses are
// ignored, and after "connect" (or dispose()) no answer touches the result.
// The account bar's social button dispatches "cancel".
//
// The creation answer and the credentials it and the request carry are
// never logged; the log names only the answer's fields.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/PreloadContext.h"
#include "platform/bundles/BundleManager.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/ListenerGroup.h"
#include "platform/events/WeakFactory.h"
#include "signin/accaunt/AccauntView.h"
#include "signin/create/CheckNickEvent.h"
#include "signin/create/CreateEvent.h"
#include "signin/create/CreateView.h"
#include "signin/net/HTTPConnect.h"

namespace vorn::signin {

class CreateController : public platform::EventDispatcher {
 public:
  static constexpr const char* CONNECT = "connect";
  static constexpr const char* CANCEL = "cancel";
  static constexpr const char* CHECK_NICK_PATH = "/fcgi/check_nick.php";
  static constexpr const char* CREATE_PATH = "/fcgi/create.php";
  static constexpr const char* LANG = "ru";

  CreateController(std::shared_ptr<platform::DisplayObjectContainer> mainContainer,
                   std::shared_ptr<nlohmann::json> authParams, std::shared_ptr<core::PreloadContext> context,
                   std::string accauntName, platform::BundleManager& bundles = platform::BundleManager::instance());
  ~CreateController() override;

  const std::shared_ptr<nlohmann::json>& authParams() const { return _authParams; }
  const std::string& accauntName() const { return accauntName_; }
  // Null after dispose().
  const std::shared_ptr<CreateView>& view() const { return _view; }
  const std::shared_ptr<AccauntView>& accauntView() const { return _accauntView; }
  const std::shared_ptr<platform::Bitmap>& background() const { return _background; }
  // Whether a creation request is outstanding.
  bool creating() const { return creating_; }

  // Takes the screen down (each piece disposed of after the controller's
  // listeners on it are gone) and drops the requests still out; a second
  // call does nothing.
  void dispose();

 private:
  void checkHandler(CheckNickEvent& event);
  void createHandler(const CreateEvent& event);
  void createAnswered(const nlohmann::json& answer);
  void createFailed();

  std::shared_ptr<platform::DisplayObjectContainer> _mainContainer;
  std::shared_ptr<nlohmann::json> _authParams;
  std::shared_ptr<core::PreloadContext> _context;
  std::string accauntName_;
  std::shared_ptr<AccauntView> _accauntView;
  std::shared_ptr<CreateView> _view;
  std::shared_ptr<platform::Bitmap> _background;
  std::unique_ptr<HTTPConnect> _connect;
  bool creating_ = false;
  bool connected_ = false;
  bool disposed_ = false;
  platform::ListenerGroup listeners_;
  platform::WeakFactory<CreateController> weak_{this};
};

}  // namespace vorn::signin
