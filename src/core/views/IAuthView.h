#pragma once
// A sign-in view as the controller drives it: made with the main container
// (it places itself there) and the run's record, started with login(), and
// done when it sends "connect"; its authParams() then hold the sign-in
// result. destruct() releases everything it holds, listeners first.
//
// The sign-in result carries credentials: nothing of it may reach a log.

#include <nlohmann/json.hpp>

#include "platform/display/Sprite.h"

namespace vorn::core {

class IAuthView : public platform::Sprite {
 public:
  static constexpr const char* CONNECT = "connect";

  virtual void login() = 0;
  virtual void destruct() = 0;
  virtual const nlohmann::json& authParams() const = 0;
};

}  // namespace vorn::core
