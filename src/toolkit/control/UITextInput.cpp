#include "toolkit/control/UITextInput.h"

#include <algorithm>
#include <limits>

#include "platform/display/FocusEvent.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::toolkit {

UITextInput::UITextInput(platform::BundleManager& bundles) : UIControlInteractable(bundles) {
  states()->push_back(FOCUS_OUT);
  states()->push_back(FOCUS_IN);
}

UITextInput::~UITextInput() = default;

bool UITextInput::accepts(const char* state) const {
  const auto& list = *states();
  return std::find(list.begin(), list.end(), state) != list.end();
}

bool UITextInput::draw() {
  if (!UIControlInteractable::draw()) return false;
  field_ = LabelHelper::createLabel(FontStyles::OPENSANS_TEXT);
  field_->setName(FIELD_NAME);
  field_->setType("input");
  applyEditable();
  field_->setWidth(width_);
  field_->setHeight(height_);
  // The field counts in whole characters, as the runtime does.
  field_->setMaxChars(int(std::min<std::uint32_t>(maxChars_, std::numeric_limits<int>::max())));
  field_->setText(text_);
  applyMultiline();
  if (textFormat_) field_->setTextFormat(*textFormat_);
  if (defaultTextFormat_) field_->setDefaultTextFormat(*defaultTextFormat_);
  addChild(field_);

  fieldListeners_.listen(*field_, platform::FocusEvent::FOCUS_IN, [this](platform::Event&) {
    if (accepts(FOCUS_IN)) setState(std::string(FOCUS_IN));
    // The placeholder leaves a focused field at once, not at the next frame
    // with the rest of the look: what is typed before that frame would go
    // after it, and a placeholder as long as maxChars would refuse it all.
    if (text_.empty() && field_ && !field_->text().empty()) {
      field_->setText("");
      field_->setAlpha(1);
    }
  });
  fieldListeners_.listen(*field_, platform::FocusEvent::FOCUS_OUT, [this](platform::Event&) {
    if (accepts(FOCUS_OUT)) setState(std::string(FOCUS_OUT));
  });
  fieldListeners_.listen(*field_, platform::Event::CHANGE, [this](platform::Event& e) {
    // The field's own notice bubbles; ours replaces it, so that listeners
    // on the input hear one "change" per edit.
    e.stopPropagation();
    text_ = field_->text();
    dispatchEvent(platform::Event(platform::Event::CHANGE));
  });

  if (accepts(FOCUS_OUT)) setState(std::string(FOCUS_OUT));
  checkText();
  return true;
}

bool UITextInput::clear() {
  if (field_) {
    fieldListeners_.reset();
    if (field_->parent() == this) removeChild(field_);
    field_.reset();
  }
  return UIControlInteractable::clear();
}

void UITextInput::changeState(const StateName& oldState, const StateName& newState) {
  UIControlInteractable::changeState(oldState, newState);
  checkText();
}

void UITextInput::checkText() {
  if (!field_) return;
  auto show = [this](const std::string& t, double alpha) {
    field_->setAlpha(alpha);
    // Writing the same text again would move the caret of a field in use.
    if (field_->text() != t) field_->setText(t);
  };
  if (!text_.empty()) {
    show(text_, 1);
    return;
  }
  const StateName& s = state();
  if (s == FOCUS_IN)
    show("", 1);
  else if (s == FOCUS_OUT)
    show(placeholder_, 0.5);
  // No state or "disabled": the field stays as it is.
}

void UITextInput::applyEditable() {
  field_->setSelectable(editable_);
  field_->mouseEnabled = editable_;
}

void UITextInput::applyMultiline() {
  field_->setMultiline(multiline_);
  field_->setWordWrap(multiline_);
}

void UITextInput::setEditable(bool value) {
  if (value == editable_) return;
  editable_ = value;
  if (field_) applyEditable();
}

void UITextInput::setMultiline(bool value) {
  if (value == multiline_) return;
  multiline_ = value;
  if (field_) applyMultiline();
}

void UITextInput::setTextFormat(std::optional<platform::TextFormat> format) {
  textFormat_ = std::move(format);
  if (field_ && textFormat_) field_->setTextFormat(*textFormat_);
}

void UITextInput::setDefaultTextFormat(std::optional<platform::TextFormat> format) {
  defaultTextFormat_ = std::move(format);
  if (field_ && defaultTextFormat_) field_->setDefaultTextFormat(*defaultTextFormat_);
}

void UITextInput::setWidth(double w) {
  if (w == width_) return;
  width_ = w;
  invalidate();
}

void UITextInput::setHeight(double h) {
  if (h == height_) return;
  height_ = h;
  invalidate();
}

void UITextInput::setText(const std::string& text) {
  text_ = text;
  checkText();
}

void UITextInput::setMaxChars(std::uint32_t n) {
  maxChars_ = n;
  if (field_) field_->setMaxChars(int(std::min<std::uint32_t>(n, std::numeric_limits<int>::max())));
}

void UITextInput::setPlaceholder(const std::string& text) {
  placeholder_ = text;
  checkText();
}

}  // namespace vorn::toolkit
