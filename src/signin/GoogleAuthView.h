#pragma once
// Sign-in with one of the device's Google accounts: the accounts and the
// identification token come through the social bridge (QeSGooglePlus), the
// token goes to the game server as "data" in a POST to domain +
// "/fcgi/google_jwt_auth.php". The account signed in with is kept under
// "prevGoogleAcaunt" and picked again while the device still has it.
//
// The token is a credential: it is kept as a Secret and revealed only into
// the request's form.

#include <memory>
#include <optional>
#include <string>

#include "core/Secret.h"
#include "platform/events/EventDispatcher.h"
#include "signin/BaseAuthView.h"
#include "toolkit/controls/PreloaderImages.h"

namespace vorn::signin {

class GoogleAuthView : public BaseAuthView {
 public:
  static constexpr const char* AUTH_PATH = "/fcgi/google_jwt_auth.php";
  // The icon of the account rows and the account bar.
  static const toolkit::PictureFactory& GooglePlusIconBitmap();

  GoogleAuthView(std::shared_ptr<platform::DisplayObjectContainer> mainContainer,
                 std::shared_ptr<core::PreloadContext> context,
                 platform::BundleManager& bundles = platform::BundleManager::instance());
  ~GoogleAuthView() override;

  // Stops waiting for a token first.
  void destruct() override;

  const std::string& clientId() const { return _clientId; }
  // Whether a token has been asked for and not yet answered.
  bool waitingForToken() const { return tokenListener_.active(); }

 protected:
  std::optional<std::string> readPrevAccaunt() override;
  void savePrevAccaunt() override;
  void requestAccounts() override;
  void requestIdentificationToken() override;
  platform::URLRequest createRequest() override;

 private:
  void identificationTokenHandler(const std::optional<core::Secret>& token);

  std::string _clientId;
  core::Secret _token;
  platform::ListenerHandle tokenListener_;
};

}  // namespace vorn::signin
