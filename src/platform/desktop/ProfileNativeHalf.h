#pragma once
// A native half that answers from a device profile's table: each call
// returns its configured result (the extension's default for calls not
// listed; the entry for its first argument when the call has "byFirstArg")
// and sends its configured status events after their delays on the loop.
// The extension's "startStatus" events go out once, when the context is
// made. Stands in for the makers' native libraries on the desktop.

#include <memory>
#include <string>

#include "platform/desktop/DeviceProfile.h"
#include "platform/native/ExtensionContext.h"

namespace vorn::platform::desktop {

class ProfileNativeHalf : public NativeHalf {
 public:
  ProfileNativeHalf(std::string extensionId, ExtensionAnswers answers);
  ~ProfileNativeHalf() override;

  // Sends the start events.
  void attach(std::function<void(const std::string& code, const std::string& level)> emitStatus) override;
  nlohmann::json call(const std::string& name, const std::vector<nlohmann::json>& args) override;
  // Status events still waiting for their delay are not sent.
  void dispose() override;

 private:
  struct Pending;
  void send(const std::vector<StatusAnswer>& statuses);
  // How a first argument is looked up in "byFirstArg".
  static std::string argumentText(const nlohmann::json& arg);
  std::string id_;
  ExtensionAnswers answers_;
  std::shared_ptr<Pending> pending_;
};

// The two extensions every device of the game has.
inline constexpr const char* kGameServiceExtensionId = "ru.larvo.games.ORVService";
inline constexpr const char* kSocialExtensionId = "com.tevo.QeSocial";

// Registers a ProfileNativeHalf for every extension of the profile, and for
// the two known extensions when the profile leaves them out (answering
// null). Also keeps the game-service secret and the social extension's
// tokens out of the call log.
void registerProfileHalves(const DeviceProfile& profile);

}  // namespace vorn::platform::desktop
