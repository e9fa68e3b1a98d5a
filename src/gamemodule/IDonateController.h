#pragma once
// The game's shop class as the launcher sees it. The game module defines it
// under CLASS_NAME; the purchase controller sets its static `serializer`,
// the one the shop turns the server's offer list into store offers with.
//
// A class found by name is reached through an object of it, so the static
// property is offered as accessors on the object: every object of the class
// reads and writes the same one slot.

#include <memory>

#include "platform/modules/ClassSpace.h"

namespace vorn::gamemodule {

class IDonateController : public platform::Object {
 public:
  static constexpr const char* CLASS_NAME = "ru.vorn.group.purchases.DonateController";

  ~IDonateController() override = default;

  // The class's static serializer (a purchase serializer of the launcher's),
  // none until the purchase controller sets one.
  virtual void setSerializer(std::shared_ptr<platform::Object> serializer) = 0;
  virtual std::shared_ptr<platform::Object> serializer() const = 0;
};

}  // namespace vorn::gamemodule
