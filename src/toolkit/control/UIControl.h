#pragma once
// The base of the toolkit's own controls: a resource-aware container (it
// draws when it joins the stage and clears when it leaves) with deferred
// property validation and a tutorial mark.
//
// invalidateProperties() asks for one commitProperies() at the next frame
// boundary (enter or exit frame, whichever comes first), however many
// requests came before it.
//
// tutor marks the control as a target of the tutorial: marking it sends a
// bubbling "tutorControlDrawed" once it is drawn and on the screen (at once
// when it already is, else after its next drawing), and clearing a marked
// control sends "tutorControlCleared".

#include "platform/events/EventDispatcher.h"
#include "toolkit/control/ResourceContainer.h"
#include "toolkit/control/interfaces/IUIControl.h"

namespace vorn::toolkit {

class UIControl : public ResourceContainer, public IUIControl {
 public:
  explicit UIControl(platform::BundleManager& bundles = platform::BundleManager::instance())
      : ResourceContainer(bundles) {}

  bool tutor() const { return tutor_; }
  void setTutor(bool value);

  void invalidateProperties();
  // Cancels a pending request and commits at once.
  void validateProperties();
  void validateNow() { validateProperties(); }

  double x() const override { return DisplayObject::x(); }
  double y() const override { return DisplayObject::y(); }
  void setX(double v) override { DisplayObject::setX(v); }
  void setY(double v) override { DisplayObject::setY(v); }
  double width() const override { return ResourceContainer::width(); }
  double height() const override { return ResourceContainer::height(); }
  void setWidth(double w) override { ResourceContainer::setWidth(w); }
  void setHeight(double h) override { ResourceContainer::setHeight(h); }

 protected:
  // Where subclasses apply changed properties.
  virtual void commitProperies() {}
  bool clear() override;

 private:
  void sendTutorDrawn();

  bool tutor_ = false;
  platform::ListenerHandle enterFrame_;
  platform::ListenerHandle exitFrame_;
  platform::ListenerHandle tutorWait_;
};

}  // namespace vorn::toolkit
