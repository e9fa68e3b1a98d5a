#pragma once
// A text field: styled text (plain or the HTML subset), its own box
// (width/height resize the box, they do not scale), auto-size, word wrap,
// scrolling by line, input with maxChars, selection and caret, and link
// taps. Text is UTF-8 at the interface; indexes count characters (code
// points). Glyphs come only from registered faces (see FontRegistry).
//
// Events: "change" (bubbles) after every edit by the user, never for edits
// from code; TextEvent "textInput" (cancelable) before typed text goes in;
// TextEvent "link" for a tap on an "event:" link. A tap on any other link
// goes to the process-wide link handler (setLinkHandler), which by default
// only writes a console line: opening addresses is the embedding
// application's decision.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/display/InteractiveObject.h"
#include "platform/text/StyledText.h"
#include "platform/text/TextFormat.h"
#include "platform/text/TextLayout.h"

namespace vorn::platform {

class TextField : public InteractiveObject {
 public:
  TextField();

  std::string text() const;
  void setText(const std::string& utf8);
  void appendText(const std::string& utf8);
  std::string htmlText() const;
  void setHtmlText(const std::string& html);
  int length() const { return static_cast<int>(styled_.text.size()); }

  const TextFormat& defaultTextFormat() const { return defaultFormat_; }
  void setDefaultTextFormat(const TextFormat& format);
  // Applies the set attributes of format to characters [begin, end); a
  // begin of -1 means the whole text.
  void setTextFormat(const TextFormat& format, int begin = -1, int end = -1);
  TextFormat getTextFormat(int begin = -1, int end = -1) const;
  std::uint32_t textColor() const { return defaultFormat_.color.value_or(0); }
  void setTextColor(std::uint32_t color);

  // "none", "left", "center" or "right".
  const std::string& autoSize() const { return autoSize_; }
  void setAutoSize(const std::string& mode);
  bool wordWrap() const { return wordWrap_; }
  void setWordWrap(bool v);
  bool multiline() const { return multiline_; }
  void setMultiline(bool v);
  // "dynamic" or "input".
  const std::string& type() const { return type_; }
  void setType(const std::string& type);
  // 0 means no limit; limits typing only, as in the runtime.
  int maxChars() const { return maxChars_; }
  void setMaxChars(int n) { maxChars_ = n < 0 ? 0 : n; }
  bool selectable() const { return selectable_; }
  void setSelectable(bool v);
  bool displayAsPassword() const { return password_; }
  void setDisplayAsPassword(bool v);

  // Stored for the caller; rendering always uses registered faces only.
  bool embedFonts = false;
  std::string antiAliasType = "normal";
  std::string gridFitType = "pixel";
  std::optional<std::string> restrict;
  bool condenseWhite = false;

  bool background() const { return background_; }
  void setBackground(bool v);
  std::uint32_t backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::uint32_t c);
  bool border() const { return border_; }
  void setBorder(bool v);
  std::uint32_t borderColor() const { return borderColor_; }
  void setBorderColor(std::uint32_t c);

  double width() const override { return widthInParent(); }
  double height() const override { return heightInParent(); }
  void setWidth(double w) override;
  void setHeight(double h) override;
  double boxWidth() const { return width_; }
  double boxHeight() const { return height_; }

  double textWidth() const { return layout().textWidth; }
  double textHeight() const { return layout().textHeight; }
  int numLines() const { return static_cast<int>(layout().lines.size()); }
  int scrollV() const { return scrollV_; }
  void setScrollV(int line);
  int maxScrollV() const;
  int bottomScrollV() const;

  int selectionBeginIndex() const { return selBegin_; }
  int selectionEndIndex() const { return selEnd_; }
  int caretIndex() const { return selEnd_; }
  void setSelection(int begin, int end);
  // Edits from code: no "change".
  void replaceSelectedText(const std::string& utf8);
  void replaceText(int begin, int end, const std::string& utf8);

  // Character under a point in the field's space, or -1.
  int getCharIndexAtPoint(double x, double y) const;
  // Insertion index nearest to a point (for the caret).
  int insertionIndexAtPoint(double x, double y) const;
  // The link address at a point, or empty.
  std::string linkAtPoint(double x, double y) const;

  // Input from the stage while this field has the focus. Return true when
  // the field used the key.
  bool handleKeyDown(std::uint32_t keyCode);
  void handleTextInput(const std::string& utf8);
  void handlePointerDown(const Point& local);
  void handleClick(const Point& local);

  using LinkHandler = std::function<void(const std::string& url, const std::string& target)>;
  static void setLinkHandler(LinkHandler handler);

  Rectangle localBounds() const override { return {0, 0, width_, height_}; }
  bool takesFocusOnClick() const override { return type_ == "input" || selectable_; }
  bool focused() const;

  const StyledText& styledText() const { return styled_; }
  // The laid-out text, recomputed when the text, the box or the registered
  // faces changed.
  const TextLayoutResult& layout() const;

 private:
  double widthInParent() const;
  double heightInParent() const;
  void replaceRange(std::size_t begin, std::size_t end, const std::u32string& chars, const TextFormat& format);
  void changed();
  void userEdit(std::size_t begin, std::size_t end, std::u32string chars);
  void applyAutoSize();
  int lineAtY(double y) const;
  StyledText visibleText() const;

  StyledText styled_;
  TextFormat defaultFormat_;
  std::string autoSize_ = "none";
  bool wordWrap_ = false;
  bool multiline_ = false;
  std::string type_ = "dynamic";
  int maxChars_ = 0;
  bool selectable_ = true;
  bool password_ = false;
  bool background_ = false;
  std::uint32_t backgroundColor_ = 0xFFFFFF;
  bool border_ = false;
  std::uint32_t borderColor_ = 0;
  double width_ = 100;
  double height_ = 100;
  int scrollV_ = 1;
  int selBegin_ = 0;
  int selEnd_ = 0;
  mutable std::optional<TextLayoutResult> layout_;
  mutable std::uint64_t layoutGeneration_ = 0;
};

}  // namespace vorn::platform
