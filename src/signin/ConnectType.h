#pragma once
// The ways a player signs in. The way last used is kept in the store under
// "connectType", so the next start offers the same one.

namespace vorn::signin {

class ConnectType {
 public:
  ConnectType() = delete;

  // The game's web sign-in page.
  static constexpr const char* WEB = "web";
  // The Google accounts of the device (GoogleAuthView).
  static constexpr const char* NATIVE_GOOGLE = "nativeGoogle";
  // Native sign-in with an Apple account; no view of this launcher uses it.
  static constexpr const char* NATIVE_APPLE = "nativeApple";
};

}  // namespace vorn::signin
