#pragma once
// An interactive control: an enabled flag, named visual states with
// property values recorded per state, a skin that follows the state, an
// enlarged invisible touch area and long-press detection.
//
// States. state is the requested state and changes at once (and so does a
// statable skin's). The recorded values of a state are applied by the state
// step, which runs at the first frame notice (enter frame, render or exit
// frame) after a change of a drawn control: it compares the requested state
// with the one applied last, so of several changes within one frame only
// the last is applied, and a change undone within the frame applies
// nothing. Leaving a state restores nothing: a property keeps the value of
// the last state that set it. The names a record may set are the control's
// registered properties (properties(); "filters", "alpha", "visible", "x",
// "y", "width", "height" and "enabled" here).
//
// Skin: the bottom child while the control is drawn; a statable skin gets
// this control's list of states (the same list object) and follows its
// requested state.
//
// Long press: a press held LONG_DOWN_DELAY ms without a release anywhere, a
// roll-out or a pointer-out dispatches a bubbling "longMouseDown", when
// anyone on the way listens for it.

#include <any>
#include <map>
#include <memory>
#include <string>

#include "platform/display/Rectangle.h"
#include "platform/display/Shape.h"
#include "platform/events/ListenerGroup.h"
#include "platform/loop/Timer.h"
#include "toolkit/control/ControlProperties.h"
#include "toolkit/control/UIControl.h"
#include "toolkit/control/interfaces/IStatable.h"
#include "toolkit/control/interfaces/IUIInteractable.h"

namespace vorn::toolkit {

class UIControlInteractable : public UIControl, public IUIInteractable, public IStatable {
 public:
  static constexpr int LONG_DOWN_DELAY = 500;
  static constexpr const char* LONG_MOUSE_DOWN = "longMouseDown";
  static constexpr const char* DISABLED = "disabled";

  // state name -> (property name -> value)
  using StateTable = std::map<std::string, std::map<std::string, std::any>>;

  explicit UIControlInteractable(platform::BundleManager& bundles = platform::BundleManager::instance());
  ~UIControlInteractable() override;

  bool enabled() const override { return enabled_; }
  // True: the control takes the pointer (itself and its children) and shows
  // the hand cursor, state none. False: neither, state "disabled".
  void setEnabled(bool value) override;

  StateList states() const override { return states_; }
  void setStates(StateList states) override;
  // The requested state.
  const StateName& state() const override { return requested_; }
  // Throws std::invalid_argument for a name that is neither empty nor in
  // states(); nothing changes then.
  void setState(const StateName& state) override;
  // The state whose values were applied last.
  const StateName& appliedState() const { return applied_; }

  const std::shared_ptr<platform::DisplayObject>& skin() const { return skin_; }
  void setSkin(std::shared_ptr<platform::DisplayObject> skin);

  bool useHitArea() const { return useHitArea_; }
  void setUseHitArea(bool value);
  // The touch area in multiples of the control's width and height.
  const platform::Rectangle& hitAreaCoeffRect() const { return hitAreaCoeffRect_; }
  void setHitAreaCoeffRect(const platform::Rectangle& rect);
  // The touch area's shape once made (it may be detached).
  const std::shared_ptr<platform::Shape>& hitArea() const { return hitArea_; }

  // states: names separated by commas, blanks ignored ("focusIn, focusOut").
  // Throws std::invalid_argument for the property "state" and
  // std::out_of_range for a property the control does not have; nothing is
  // recorded then.
  void setStatesProperty(const std::string& states, const std::string& property, std::any data);
  template <class T>
  void setStatesProperty(const std::string& states, const std::string& property, const T& data) {
    setStatesProperty(states, property, std::any(data));
  }
  void clearStates(const std::string& states);
  // Drops property from each named state; a record left empty goes too.
  void clearStatesProterty(const std::string& states, const std::string& property);
  const StateTable& stateTable() const { return table_; }

  ControlProperties& properties() { return properties_; }
  const ControlProperties& properties() const { return properties_; }

 protected:
  // Applies the values recorded for newState; subclasses extend it.
  virtual void changeState(const StateName& oldState, const StateName& newState);
  // When the control joins the main display tree / leaves it.
  virtual void configListeners() {}
  virtual void removeListeners() {}
  virtual void drawHitArea();

  bool draw() override;
  bool clear() override;

  bool skinAttached() const;

 private:
  void scheduleStateStep();
  void stateStep();
  void attachSkin();
  void detachSkin();
  void detachHitArea();
  void pressed();
  void longPressElapsed();
  void cancelLongPress();

  bool enabled_ = true;
  StateList states_;
  StateName requested_;
  StateName applied_;
  StateTable table_;
  ControlProperties properties_;
  std::shared_ptr<platform::DisplayObject> skin_;
  bool useHitArea_ = false;
  platform::Rectangle hitAreaCoeffRect_{-0.5, -0.5, 2, 2};
  std::shared_ptr<platform::Shape> hitArea_;
  std::unique_ptr<platform::Timer> longPressTimer_;
  platform::ListenerGroup longPress_;
  platform::ListenerGroup stateStep_;
  platform::ListenerHandle press_;
  platform::ListenerGroup treeListeners_;
};

}  // namespace vorn::toolkit
