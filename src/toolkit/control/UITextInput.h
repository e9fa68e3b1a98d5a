#pragma once
// The launcher's one editable control: a single input field (named "tf",
// it exists only while the control is drawn) with a placeholder that shows,
// dimmed, while there is no text and the field is unfocused. Its states are
// "disabled", "focusOut" and "focusIn", and a skin can follow them.
//
// Focus moves the state at once; the field's look follows at the next frame
// boundary, with the state step. The placeholder is the exception on the way
// in: it leaves the field the moment the field gains focus, so it never
// takes room from what is typed (a placeholder as long as maxChars would
// refuse every key of that frame). It comes back at the first frame after
// the field loses focus. text is only ever what the player typed or the code set,
// never the placeholder; "change" (not bubbling) reports edits by the
// player only.
//
// Properties set while the control is not drawn are kept and given to the
// next field. A new size redraws the control: the field is made anew.

#include <cstdint>
#include <optional>
#include <regex>
#include <string>

#include "platform/display/TextField.h"
#include "platform/events/ListenerGroup.h"
#include "platform/text/TextFormat.h"
#include "toolkit/control/UIControlInteractable.h"

namespace vorn::toolkit {

class UITextInput : public UIControlInteractable {
 public:
  static constexpr const char* FOCUS_OUT = "focusOut";
  static constexpr const char* FOCUS_IN = "focusIn";
  static constexpr const char* FIELD_NAME = "tf";

  explicit UITextInput(platform::BundleManager& bundles = platform::BundleManager::instance());
  ~UITextInput() override;

  // The field while drawn, else null.
  const std::shared_ptr<platform::TextField>& field() const { return field_; }

  bool editable() const { return editable_; }
  void setEditable(bool value);
  bool multiline() const { return multiline_; }
  void setMultiline(bool value);
  const std::optional<platform::TextFormat>& textFormat() const { return textFormat_; }
  void setTextFormat(std::optional<platform::TextFormat> format);
  const std::optional<platform::TextFormat>& defaultTextFormat() const { return defaultTextFormat_; }
  void setDefaultTextFormat(std::optional<platform::TextFormat> format);

  double width() const override { return width_; }
  double height() const override { return height_; }
  void setWidth(double w) override;
  void setHeight(double h) override;

  const std::string& text() const { return text_; }
  // Shows the text at once; dispatches nothing.
  void setText(const std::string& text);
  std::uint32_t maxChars() const { return maxChars_; }
  void setMaxChars(std::uint32_t n);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& text);

  // Kept and returned only: the field does not apply them (whoever reads the
  // text checks it, as the nickname screen does).
  const std::optional<std::string>& restrict() const { return restrict_; }
  void setRestrict(std::optional<std::string> chars) { restrict_ = std::move(chars); }
  const std::optional<std::regex>& regexp() const { return regexp_; }
  void setRegexp(std::optional<std::regex> pattern) { regexp_ = std::move(pattern); }

 protected:
  bool draw() override;
  bool clear() override;
  void changeState(const StateName& oldState, const StateName& newState) override;

 private:
  void checkText();
  bool accepts(const char* state) const;
  void applyEditable();
  void applyMultiline();

  std::shared_ptr<platform::TextField> field_;
  platform::ListenerGroup fieldListeners_;
  bool editable_ = true;
  bool multiline_ = false;
  std::optional<platform::TextFormat> textFormat_;
  std::optional<platform::TextFormat> defaultTextFormat_;
  double width_ = 0;
  double height_ = 0;
  std::string text_;
  std::uint32_t maxChars_ = 0;
  std::string placeholder_;
  std::optional<std::string> restrict_;
  std::optional<std::regex> regexp_;
};

}  // namespace vorn::toolkit
