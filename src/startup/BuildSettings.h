#pragma once
// Values that belong to a build rather than to the code: the game-service
// application id and secret, the OAuth success address, the game's public
// web host, the store page address, the public key game modules are signed
// with. They are read from "settings.json" in
// the packaged application directory; an environment variable
// VORN_SETTING_<NAME IN UPPER SNAKE CASE> (VORN_SETTING_ORVS_SECRET for
// "orvsSecret") replaces a file value, so a deployment or a test changes a
// value without repackaging.
//
// Read once, on first use; reload() reads again. A missing or malformed file
// is logged and leaves only the environment. Values are never logged: some
// of them are credentials.

#include <filesystem>
#include <optional>
#include <string>

namespace vorn::startup {

class BuildSettings {
 public:
  BuildSettings() = delete;

  static constexpr const char* FILE_NAME = "settings.json";
  static constexpr const char* ENV_PREFIX = "VORN_SETTING_";

  static constexpr const char* ORVS_APP_ID = "orvsAppId";
  static constexpr const char* ORVS_SECRET = "orvsSecret";
  static constexpr const char* OAUTH_SUCCESS_URL = "oauthSuccessUrl";
  static constexpr const char* PUBLIC_WEB_HOST = "publicWebHost";
  static constexpr const char* STORE_PAGE_URL = "storePageUrl";
  // 64 hex digits: the Ed25519 public key of the makers' module signing key.
  static constexpr const char* MODULE_PUBLIC_KEY = "modulePublicKey";
  // Milliseconds an archive download may go without a byte (default 60000).
  static constexpr const char* TAR_TIMEOUT_MS = "tarTimeoutMs";
  // Milliseconds any HTTP transfer may go without a byte (default 120000).
  static constexpr const char* HTTP_IDLE_TIMEOUT_MS = "httpIdleTimeoutMs";

  // A setting as text (numbers and booleans of the file in their JSON form);
  // none when neither the environment nor the file has it.
  static std::optional<std::string> getString(const std::string& name);
  // A setting that must be a whole number; none (and a log line naming the
  // setting) when it is absent or not one.
  static std::optional<long long> getInteger(const std::string& name);

  // The settings this build's parts read.
  static std::optional<int> orvsAppId();
  static std::optional<std::string> orvsSecret();
  static std::optional<std::string> oauthSuccessUrl();
  static std::optional<std::string> publicWebHost();
  static std::optional<std::string> storePageUrl();
  static std::optional<std::string> modulePublicKey();

  // "orvsAppId" -> "VORN_SETTING_ORVS_APP_ID".
  static std::string environmentName(const std::string& name);

  // Reads the file again from the application directory, or from the given
  // file.
  static void reload();
  static void reloadFrom(const std::filesystem::path& file);
};

}  // namespace vorn::startup
