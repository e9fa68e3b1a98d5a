#pragma once
// The base of the toolkit's own controls: a resource-aware container (it
// draws when it joins the stage and clears when it leaves) with deferred
// property validation. invalidateProperties() asks for one commitProperies()
// at the next frame boundary (enter or exit frame, whichever comes first),
// however many requests came before it.

#include "platform/events/EventDispatcher.h"
#include "toolkit/control/ResourceContainer.h"

namespace vorn::toolkit {

class UIControl : public ResourceContainer {
 public:
  UIControl() = default;

  void invalidateProperties();
  // Cancels a pending request and commits at once.
  void validateProperties();
  void validateNow() { validateProperties(); }

 protected:
  // Where subclasses apply changed properties.
  virtual void commitProperies() {}

 private:
  platform::ListenerHandle enterFrame_;
  platform::ListenerHandle exitFrame_;
};

}  // namespace vorn::toolkit
