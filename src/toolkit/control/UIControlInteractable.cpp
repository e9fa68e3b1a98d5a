/*
 * Keeps the requested visual state apart from the applied one and brings them together at a frame
 * boundary. setState checks and stores the request and passes it to the skin; while the control is
 * drawn it also schedules stateStep, which attaches the skin if needed and has changeState assign
 * the recorded values through properties_. A request made before drawing waits until draw()
 * schedules the step. Skin, touch area, press listener and pending step end in clear(), whereas
 * the state table and applied_ outlive it.
 */
#include "toolkit/control/UIControlInteractable.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/display/BitmapFilter.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"
#include "platform/log/DebugConsole.h"
#include "platform/loop/TimerEvent.h"
#include "toolkit/GUIConfig.h"

namespace vorn::toolkit {

namespace {

constexpr int kFirst = std::numeric_limits<int>::max();

using FilterList = std::vector<std::shared_ptr<platform::BitmapFilter>>;

// "focusIn, focusOut ,disabled" -> the three names; empty pieces are no names.
std::vector<std::string> stateNames(const std::string& list) {
  std::string compact;
  // Blanks go everywhere, inside a name too: "focus In" becomes focusIn.
  for (char c : list)
    if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
  std::vector<std::string> out;
  std::size_t start = 0;
  // Each turn moves start past the next comma, or past the end to stop. "a,,b" gives a at 0, an
  // empty piece at 2 that is skipped, and b at 3; start is then 5.
  while (start <= compact.size()) {
    std::size_t comma = compact.find(',', start);
    if (comma == std::string::npos) comma = compact.size();
    if (comma > start) out.push_back(compact.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

}  // namespace

UIControlInteractable::UIControlInteractable(platform::BundleManager& bundles)
    : UIControl(bundles), states_(std::make_shared<std::vector<std::string>>(std::vector<std::string>{DISABLED})) {
  // Ahead of the container's own notices: listeners are in place before the
  // drawing, and gone before the clearing.
  treeListeners_.listen(
      *this, platform::Event::ADDED_TO_STAGE,
      [this](platform::Event& e) {
        if (e.target() == this) configListeners();
      },
      false, kFirst);
  treeListeners_.listen(
      *this, platform::Event::REMOVED_FROM_STAGE,
      [this](platform::Event& e) {
        if (e.target() != this) return;
        removeListeners();
        cancelLongPress();
      },
      false, kFirst);

  properties_.add<FilterList>(
      "filters", [this] { return filters(); }, [this](const FilterList& f) { setFilters(f); });
  properties_.add<double>(
      "alpha", [this] { return alpha(); }, [this](const double& v) { setAlpha(v); });
  properties_.add<bool>(
      "visible", [this] { return visible(); }, [this](const bool& v) { setVisible(v); });
  properties_.add<double>(
      "x", [this] { return x(); }, [this](const double& v) { setX(v); });
  properties_.add<double>(
      "y", [this] { return y(); }, [this](const double& v) { setY(v); });
  properties_.add<double>(
      "width", [this] { return width(); }, [this](const double& v) { setWidth(v); });
  properties_.add<double>(
      "height", [this] { return height(); }, [this](const double& v) { setHeight(v); });
  properties_.add<bool>(
      "enabled", [this] { return enabled(); }, [this](const bool& v) { setEnabled(v); });

  // Brings the pointer flags in line with enabled_. The request for no state equals the initial
  // one, so setState returns at once.
  setEnabled(true);
}

UIControlInteractable::~UIControlInteractable() = default;

void UIControlInteractable::setEnabled(bool value) {
  enabled_ = value;
  mouseEnabled = value;
  mouseChildren = value;
  buttonMode = value;
  useHandCursor = value;
  // Turning the control off needs DISABLED in the current list of states, or setState throws.
  // Turning it on drops whatever state was requested, not just "disabled".
  setState(value ? StateName() : StateName(DISABLED));
}

void UIControlInteractable::setStates(StateList states) {
  // A null list becomes an empty one, because setState dereferences states_ without a null test.
  states_ = states ? std::move(states) : std::make_shared<std::vector<std::string>>();
}

void UIControlInteractable::setState(const StateName& state) {
  if (state == requested_) return;
  if (state && !state->empty() && std::find(states_->begin(), states_->end(), *state) == states_->end())
    throw std::invalid_argument("State \"" + *state + "\" is not a state of this control");
  requested_ = state;
  if (auto* statable = dynamic_cast<IStatable*>(skin_.get())) statable->setState(state);
  if (drawn()) scheduleStateStep();
}

void UIControlInteractable::scheduleStateStep() {
  // A step is already pending and will read the newest request when it runs.
  if (!stateStep_.empty()) return;
  auto step = [this](platform::Event&) { stateStep(); };
  stateStep_.listen(*this, platform::Event::ENTER_FRAME, step);
  stateStep_.listen(*this, platform::Event::RENDER, step);
  stateStep_.listen(*this, platform::Event::EXIT_FRAME, step);
}

void UIControlInteractable::stateStep() {
  // Dropping all three listeners first makes one step answer a request and lets setState schedule
  // another while this one runs.
  stateStep_.reset();
  if (skin_ && !skinAttached()) attachSkin();
  if (applied_ == requested_) return;
  StateName old = applied_;
  // Copied because an assignment can change the request. If a state records "enabled" as false,
  // setEnabled requests "disabled" in the middle of changeState; applied_ then gets the state just
  // entered, so the next step sees a difference and applies "disabled".
  StateName now = requested_;
  changeState(old, now);
  applied_ = now;
}

void UIControlInteractable::changeState(const StateName&, const StateName& newState) {
  // No state has no record: an alpha of 0.5 recorded for "disabled" stays after the control is
  // enabled again, until something else sets it.
  if (!newState || newState->empty()) return;
  auto record = table_.find(*newState);
  if (record == table_.end()) return;
  // A copy: an assignment may change the table (a setter that records).
  auto values = record->second;
  for (const auto& [property, value] : values) {
    try {
      // The type is checked here, not when the value was recorded: an int for "alpha" is no
      // double, so it throws, is logged, and the remaining properties are still set. They go in
      // alphabetical order, not in the order of recording.
      properties_.set(property, value);
    } catch (const std::exception& e) {
      platform::DebugConsole::write("UIControlInteractable.changeState: " + property + " not set in state \"" +
                                    *newState + "\": " + e.what());
    }
  }
}

void UIControlInteractable::setStatesProperty(const std::string& states, const std::string& property,
                                              std::any data) {
  if (property == "state")
    throw std::invalid_argument("UIControlInteractable.setStatesProperty: the property \"state\" cannot be "
                                "recorded for a state");
  properties_.get(property);  // throws for a property the control does not have
  // Takes effect when the state is next applied; a state already applied is not assigned again.
  for (const auto& name : stateNames(states)) table_[name][property] = data;
}

void UIControlInteractable::clearStates(const std::string& states) {
  for (const auto& name : stateNames(states)) table_.erase(name);
}

void UIControlInteractable::clearStatesProterty(const std::string& states, const std::string& property) {
  for (const auto& name : stateNames(states)) {
    auto record = table_.find(name);
    if (record == table_.end() || !record->second.erase(property)) continue;
    if (record->second.empty()) table_.erase(record);
  }
}

bool UIControlInteractable::skinAttached() const { return skin_ && skin_->parent() == this; }

void UIControlInteractable::attachSkin() { addChildAt(skin_, 0); }

void UIControlInteractable::detachSkin() {
  if (skinAttached()) removeChild(skin_);
}

void UIControlInteractable::setSkin(std::shared_ptr<platform::DisplayObject> skin) {
  if (skin == skin_) return;
  detachSkin();
  skin_ = std::move(skin);
  if (auto* statable = dynamic_cast<IStatable*>(skin_.get())) {
    // The list goes first: a skin of this same class would refuse a state missing from its own
    // list.
    statable->setStates(states_);
    statable->setState(requested_);
  }
  if (skin_ && drawn()) attachSkin();
}

void UIControlInteractable::setUseHitArea(bool value) {
  useHitArea_ = value;
  if (value)
    drawHitArea();
  else
    detachHitArea();
}

void UIControlInteractable::setHitAreaCoeffRect(const platform::Rectangle& rect) {
  if (rect == hitAreaCoeffRect_) return;
  hitAreaCoeffRect_ = rect;
  drawHitArea();
}

void UIControlInteractable::detachHitArea() {
  if (!hitArea_) return;
  hitArea_->graphics().clear();
  if (hitArea_->parent() == this) removeChild(hitArea_);
}

void UIControlInteractable::drawHitArea() {
  if (!useHitArea_ || !GUIConfig::isTouchDevice()) return;
  // Measured without the area itself, or every redraw would grow it.
  if (hitArea_) hitArea_->graphics().clear();
  double w = width(), h = height();
  // The negated comparisons turn away NaN as well as zero and negative sizes.
  if (!(w > 0) || !(h > 0)) return;
  if (!hitArea_) hitArea_ = std::make_shared<platform::Shape>();
  const auto& r = hitAreaCoeffRect_;
  auto& g = hitArea_->graphics();
  g.beginFill(0xFF0000, 0);
  // With the default rectangle a 100 x 40 control gets a 200 x 80 area starting at -50, -20, which
  // reaches half its size beyond each edge.
  g.drawRoundRect(w * r.x, h * r.y, w * r.width, h * r.height, 6, 6);
  g.endFill();
  addChildAt(hitArea_, 0);
}

bool UIControlInteractable::draw() {
  if (!UIControl::draw()) return false;
  drawHitArea();
  scheduleStateStep();
  press_ = listen(platform::MouseEvent::MOUSE_DOWN, [this](platform::Event&) { pressed(); });
  return true;
}

bool UIControlInteractable::clear() {
  detachSkin();
  detachHitArea();
  stateStep_.reset();
  press_.reset();
  // A press under way ends with the drawing: its timer must not report a
  // long press that no release can cancel any more.
  cancelLongPress();
  // applied_ is kept, so a redraw in the same state does not assign the recorded values again.
  return UIControl::clear();
}

void UIControlInteractable::pressed() {
  platform::Stage* s = stage();
  if (!s) return;
  cancelLongPress();
  longPressTimer_ = std::make_unique<platform::Timer>(LONG_DOWN_DELAY, 1);
  longPress_.listen(*longPressTimer_, platform::TimerEvent::TIMER, [this](platform::Event&) { longPressElapsed(); });
  auto cancel = [this](platform::Event&) { cancelLongPress(); };
  // Heard on the stage, because the release may happen away from the control.
  longPress_.listen(*s, platform::MouseEvent::MOUSE_UP, cancel);
  longPress_.listen(*this, platform::MouseEvent::ROLL_OUT, cancel);
  longPress_.listen(*this, platform::MouseEvent::MOUSE_OUT, cancel);
  longPressTimer_->start();
}

void UIControlInteractable::longPressElapsed() {
  if (willTrigger(LONG_MOUSE_DOWN)) dispatchEvent(platform::Event(LONG_MOUSE_DOWN, true));
  cancelLongPress();
}

// Also works with no press under way, so callers need not check. The listeners go before the
// timer, since one of them is attached to it.
void UIControlInteractable::cancelLongPress() {
  longPress_.reset();
  if (longPressTimer_) {
    longPressTimer_->stop();
    longPressTimer_.reset();
  }
}

}  // namespace vorn::toolkit
