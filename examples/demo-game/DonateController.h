#pragma once
// The demo game's shop class. The launcher's purchase controller sets the
// class's static serializer; the shop screen behind the "shop" button hands
// the server's offer list to it (without one the shop stays closed).

#include <memory>

#include "gamemodule/IMobileGameControllerWrapper.h"
#include "gamemodule/IDonateController.h"

namespace vorn::demogame {

class DonateController : public gamemodule::IDonateController {
 public:
  void setSerializer(std::shared_ptr<platform::Object> serializer) override { serializer_ = std::move(serializer); }
  std::shared_ptr<platform::Object> serializer() const override { return serializer_; }

 private:
  // Static: the one slot of the class, whichever object it is reached through.
  static inline std::shared_ptr<platform::Object> serializer_;
};

}  // namespace vorn::demogame
