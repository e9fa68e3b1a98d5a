/*
 * Keeps styled text in step with its layout, box, scroll position and selection, and turns keys,
 * typed text and clicks into edits, caret moves and link actions. Code that replaces the text
 * finishes in changed(), which drops the cached layout and brings the dependent state back into
 * range. Layout is built on demand by layout(); auto-size, scrolling and point lookups all read
 * it. Typing and deleting go through userEdit(), which applies the input limits and then
 * dispatches the change event, while setters called from code skip both.
 */
#include "platform/display/TextField.h"

#include <algorithm>

#include "platform/text/HtmlText.h"
#include "platform/display/Stage.h"
#include "platform/display/TextEvent.h"
#include "platform/values/Utf8.h"
#include "platform/log/DebugConsole.h"
#include "platform/text/FontRegistry.h"

namespace vorn::platform {

namespace {
// One handler shared by all fields; the function-local static is built on first use, so setting it
// during static initialization also works.
TextField::LinkHandler& linkHandler() {
  static TextField::LinkHandler h;
  return h;
}
}  // namespace

TextField::TextField() : defaultFormat_(TextFormat::defaults()) {}

void TextField::setLinkHandler(LinkHandler handler) { linkHandler() = std::move(handler); }

// The order matters: the layout must be dropped before applyAutoSize() and maxScrollV() measure
// the text, and auto-size must settle the height before the scroll limit is taken from it. The
// selection is clamped to the new length, so callers may leave it pointing past shortened text.
void TextField::changed() {
  layout_.reset();
  selBegin_ = std::min(selBegin_, length());
  selEnd_ = std::min(selEnd_, length());
  applyAutoSize();
  scrollV_ = std::clamp(scrollV_, 1, std::max(1, maxScrollV()));
  invalidateDisplay();
}

std::string TextField::text() const { return codePointsToUtf8(styled_.text); }

void TextField::setText(const std::string& utf8) {
  styled_ = StyledText();
  styled_.append(utf8ToCodePoints(utf8), defaultFormat_);
  changed();
}

void TextField::appendText(const std::string& utf8) {
  styled_.append(utf8ToCodePoints(utf8), defaultFormat_);
  changed();
}

std::string TextField::htmlText() const { return HtmlText::write(styled_); }

void TextField::setHtmlText(const std::string& html) {
  styled_ = HtmlText::parse(html, defaultFormat_);
  changed();
}

// Attributes unset in the argument keep their current default. Existing runs are not restyled; the
// new default applies to text added later.
void TextField::setDefaultTextFormat(const TextFormat& format) {
  TextFormat f = TextFormat::defaults();
  f.apply(defaultFormat_);
  f.apply(format);
  defaultFormat_ = f;
  invalidateDisplay();
}

// With begin given and end negative, exactly one character is formatted; an empty range changes
// nothing.
void TextField::setTextFormat(const TextFormat& format, int begin, int end) {
  std::size_t n = styled_.text.size();
  std::size_t b = begin < 0 ? 0 : std::min<std::size_t>(begin, n);
  std::size_t e = begin < 0 ? n : end < 0 ? std::min(b + 1, n) : std::min<std::size_t>(end, n);
  if (e <= b) return;
  StyledText next;
  next.text = styled_.text;
  for (const auto& r : styled_.runs) {
    auto piece = [&](std::size_t pb, std::size_t pe, bool inside) {
      if (pe <= pb) return;
      TextFormat f = r.format;
      if (inside) f.apply(format);
      if (!next.runs.empty() && next.runs.back().format == f && next.runs.back().end == pb)
        next.runs.back().end = pe;
      else
        next.runs.push_back({pb, pe, f});
    };
    // Each run is cut into the parts before, inside and after the range: a run 0-10 with range 3-5
    // gives 0-3, 3-5 and 5-10. Empty parts are skipped, and adjoining parts with equal formats
    // merge so that repeated calls don't pile up runs.
    piece(r.begin, std::min(r.end, b), false);
    piece(std::max(r.begin, b), std::min(r.end, e), true);
    piece(std::max(r.begin, e), r.end, false);
  }
  styled_ = std::move(next);
  changed();
}

// Folds the formats of all runs touching the range with intersect(). An empty range, or one that
// no run overlaps, yields the default format.
TextFormat TextField::getTextFormat(int begin, int end) const {
  std::size_t n = styled_.text.size();
  std::size_t b = begin < 0 ? 0 : std::min<std::size_t>(begin, n);
  std::size_t e = begin < 0 ? n : end < 0 ? std::min(b + 1, n) : std::min<std::size_t>(end, n);
  if (e <= b) return defaultFormat_;
  std::optional<TextFormat> out;
  for (const auto& r : styled_.runs) {
    if (r.end <= b || r.begin >= e) continue;
    if (!out)
      out = r.format;
    else
      out->intersect(r.format);
  }
  return out.value_or(defaultFormat_);
}

void TextField::setTextColor(std::uint32_t color) {
  TextFormat f;
  f.color = color & 0xFFFFFF;
  defaultFormat_.color = color & 0xFFFFFF;
  setTextFormat(f);
  // On an empty field setTextFormat() returns before changed(), so the redraw has to be requested
  // here.
  invalidateDisplay();
}

void TextField::setAutoSize(const std::string& mode) {
  autoSize_ = (mode == "left" || mode == "center" || mode == "right") ? mode : "none";
  changed();
}
void TextField::setWordWrap(bool v) {
  wordWrap_ = v;
  changed();
}
// Line breaks already in the text stay; the flag only decides whether userEdit() strips them from
// what the user enters.
void TextField::setMultiline(bool v) {
  multiline_ = v;
  changed();
}
void TextField::setType(const std::string& type) {
  type_ = type == "input" ? "input" : "dynamic";
  invalidateDisplay();
}
void TextField::setSelectable(bool v) {
  selectable_ = v;
  invalidateDisplay();
}
void TextField::setDisplayAsPassword(bool v) {
  password_ = v;
  changed();
}
void TextField::setBackground(bool v) {
  background_ = v;
  invalidateDisplay();
}
void TextField::setBackgroundColor(std::uint32_t c) {
  backgroundColor_ = c & 0xFFFFFF;
  invalidateDisplay();
}
void TextField::setBorder(bool v) {
  border_ = v;
  invalidateDisplay();
}
void TextField::setBorderColor(std::uint32_t c) {
  borderColor_ = c & 0xFFFFFF;
  invalidateDisplay();
}

// Measures the box after the transform, while setWidth() sets it before: at scale 2, setWidth(100)
// makes this return 200.
double TextField::widthInParent() const { return transformMatrix().transformRect(localBounds()).width; }
double TextField::heightInParent() const { return transformMatrix().transformRect(localBounds()).height; }

// With auto-size on and word wrap off, changed() replaces this width with that of the text.
void TextField::setWidth(double w) {
  width_ = std::max(0.0, w);
  changed();
}
void TextField::setHeight(double h) {
  height_ = std::max(0.0, h);
  changed();
}

// Masks one for one and leaves line breaks alone, so run boundaries and character indexes from the
// layout still match the real text.
StyledText TextField::visibleText() const {
  if (!password_) return styled_;
  StyledText s = styled_;
  for (auto& c : s.text)
    if (c != '\n' && c != '\r') c = U'*';
  return s;
}

// The returned reference points into the cache and dies when the layout is reset or rebuilt.
const TextLayoutResult& TextField::layout() const {
  auto gen = FontRegistry::instance().generation();
  if (!layout_ || layoutGeneration_ != gen) {
    layout_ = TextLayout::layout(visibleText(), defaultFormat_, width_, wordWrap_);
    layoutGeneration_ = gen;
  }
  return *layout_;
}

// With word wrap the width stays as set and only the height follows the text. Otherwise x shifts
// to hold the anchor: shrinking from 100 to 60 moves x by 20 for "center" and by 40 for "right".
// The height is read before the reset, because l refers into the cached layout.
void TextField::applyAutoSize() {
  if (autoSize_ == "none") return;
  const auto& l = layout();
  double h = l.textHeight + 2 * TextLayout::GUTTER;
  if (!wordWrap_) {
    double w = l.textWidth + 2 * TextLayout::GUTTER;
    double old = width_;
    if (w != old) {
      width_ = w;
      if (autoSize_ == "center") setX(x() + (old - w) / 2);
      if (autoSize_ == "right") setX(x() + (old - w));
      layout_.reset();  // alignment depends on the box
    }
  }
  height_ = h;
}

void TextField::setScrollV(int line) {
  int v = std::clamp(line, 1, std::max(1, maxScrollV()));
  if (v == scrollV_) return;
  scrollV_ = v;
  invalidateDisplay();
}

// Walks up from the last line while lines still fit, and returns the first line of that final
// page, counted from 1. The last line's leading is ignored, and one line is accepted even if too
// tall. Five lines of height 10 and leading 2 in a room of 35 use 10, 22, then 34, so the result
// is 3.
int TextField::maxScrollV() const {
  const auto& lines = layout().lines;
  if (lines.empty()) return 1;
  double room = height_ - 2 * TextLayout::GUTTER;
  double used = 0;
  int k = static_cast<int>(lines.size());
  while (k > 0) {
    double h = lines[k - 1].height() + (k < static_cast<int>(lines.size()) ? lines[k - 1].leading : 0);
    if (used + h > room && used > 0) break;
    used += h;
    --k;
  }
  return k + 1;
}

// The first visible line counts even when it is taller than the box; later ones must fit whole,
// without their leading.
int TextField::bottomScrollV() const {
  const auto& lines = layout().lines;
  if (lines.empty()) return 1;
  double top = lines[std::min<std::size_t>(scrollV_ - 1, lines.size() - 1)].y;
  int last = scrollV_;
  for (int k = scrollV_ - 1; k < static_cast<int>(lines.size()); ++k) {
    if (lines[k].y - top + lines[k].height() > height_ - 2 * TextLayout::GUTTER && k > scrollV_ - 1) break;
    last = k + 1;
  }
  return last;
}

// Keeps selBegin_ <= selEnd_ whichever way the arguments come, which the edit methods rely on.
void TextField::setSelection(int begin, int end) {
  int n = length();
  selBegin_ = std::clamp(std::min(begin, end), 0, n);
  selEnd_ = std::clamp(std::max(begin, end), 0, n);
  invalidateDisplay();
}

// Rebuilds the text from the runs before b, the new characters and the runs after e, so
// surrounding formats survive. It leaves selection and layout alone; callers must follow with
// changed().
void TextField::replaceRange(std::size_t b, std::size_t e, const std::u32string& chars, const TextFormat& format) {
  std::size_t n = styled_.text.size();
  b = std::min(b, n);
  e = std::clamp(e, b, n);
  StyledText next;
  for (const auto& r : styled_.runs) {
    std::size_t pe = std::min(r.end, b);
    if (r.begin < pe) next.append(std::u32string_view(styled_.text).substr(r.begin, pe - r.begin), r.format);
  }
  next.append(chars, format);
  for (const auto& r : styled_.runs) {
    std::size_t pb = std::max(r.begin, e);
    if (pb < r.end) next.append(std::u32string_view(styled_.text).substr(pb, r.end - pb), r.format);
  }
  styled_ = std::move(next);
}

void TextField::replaceSelectedText(const std::string& utf8) {
  auto chars = utf8ToCodePoints(utf8);
  replaceRange(selBegin_, selEnd_, chars, defaultFormat_);
  // Set before changed(), with the text already replaced, so the clamp there uses the new length.
  selBegin_ = selEnd_ = selBegin_ + static_cast<int>(chars.size());
  changed();
}

// An end before begin becomes a plain insertion at begin.
void TextField::replaceText(int begin, int end, const std::string& utf8) {
  auto chars = utf8ToCodePoints(utf8);
  int b = std::clamp(begin, 0, length());
  int e = std::clamp(end, b, length());
  replaceRange(b, e, chars, defaultFormat_);
  changed();
}

void TextField::userEdit(std::size_t b, std::size_t e, std::u32string chars) {
  if (!multiline_)
    chars.erase(std::remove_if(chars.begin(), chars.end(), [](char32_t c) { return c == '\n' || c == '\r'; }),
                chars.end());
  if (maxChars_ > 0) {
    // Characters about to be replaced free their room: with a limit of 10, length 9 and 2
    // selected, 7 stay and 3 may go in. If code has set a longer text, room is 0 but deleting
    // still works.
    std::size_t keep = length() - (e - b);
    std::size_t room = keep >= std::size_t(maxChars_) ? 0 : maxChars_ - keep;
    if (chars.size() > room) chars.resize(room);
  }
  if (chars.empty() && b == e) return;
  replaceRange(b, e, chars, defaultFormat_);
  selBegin_ = selEnd_ = static_cast<int>(b + chars.size());
  changed();
  // Dispatched last, so listeners see the final text, caret and layout.
  dispatchEvent(Event(Event::CHANGE, true));
}

// Backspace and Delete report the key as used even when there is nothing to remove. Left and Right
// collapse a selection to its near edge instead of moving a step.
bool TextField::handleKeyDown(std::uint32_t keyCode) {
  if (type_ != "input") {
    return false;
  }
  int n = length();
  switch (keyCode) {
    case 8:  // Backspace
      if (selBegin_ != selEnd_)
        userEdit(selBegin_, selEnd_, {});
      else if (selBegin_ > 0)
        userEdit(selBegin_ - 1, selBegin_, {});
      return true;
    case 46:  // Delete
      if (selBegin_ != selEnd_)
        userEdit(selBegin_, selEnd_, {});
      else if (selEnd_ < n)
        userEdit(selEnd_, selEnd_ + 1, {});
      return true;
    case 37:  // Left
      setSelection(std::max(0, (selBegin_ == selEnd_ ? selBegin_ - 1 : selBegin_)),
                   std::max(0, (selBegin_ == selEnd_ ? selBegin_ - 1 : selBegin_)));
      return true;
    case 39: {  // Right
      int p = selBegin_ == selEnd_ ? std::min(n, selEnd_ + 1) : selEnd_;
      setSelection(p, p);
      return true;
    }
    case 36:  // Home
      setSelection(0, 0);
      return true;
    case 35:  // End
      setSelection(n, n);
      return true;
    case 13:  // Enter
      if (multiline_) userEdit(selBegin_, selEnd_, U"\n");
      return multiline_;
    default:
      return false;
  }
}

void TextField::handleTextInput(const std::string& utf8) {
  if (type_ != "input" || utf8.empty()) return;
  TextEvent ev(TextEvent::TEXT_INPUT, utf8, true, true);
  if (!dispatchEvent(ev)) return;
  // The selection is read after the dispatch, so a listener that moves it also moves the insertion
  // point.
  userEdit(selBegin_, selEnd_, utf8ToCodePoints(utf8));
}

// Converts y to layout coordinates, where a y of GUTTER is the top of the first visible line.
// Leading belongs to the line above it, and lines scrolled off the top are not searched.
int TextField::lineAtY(double y) const {
  const auto& lines = layout().lines;
  if (lines.empty()) return -1;
  double top = lines[std::min<std::size_t>(scrollV_ - 1, lines.size() - 1)].y - TextLayout::GUTTER;
  double yy = y + top;
  for (std::size_t k = scrollV_ - 1; k < lines.size(); ++k)
    if (yy >= lines[k].y && yy < lines[k].y + lines[k].height() + lines[k].leading) return static_cast<int>(k);
  return -1;
}

// charX holds character edges, so character k spans charX[k] to charX[k + 1]; a point beyond the
// last edge gives -1.
int TextField::getCharIndexAtPoint(double x, double y) const {
  int li = lineAtY(y);
  if (li < 0) return -1;
  const auto& line = layout().lines[li];
  for (std::size_t k = 0; k + 1 < line.charX.size(); ++k)
    if (x >= line.charX[k] && x < line.charX[k + 1]) return static_cast<int>(line.begin + k);
  return -1;
}

// Splits each character at its middle: with edges 0, 10 and 20, x = 4 gives the first index, 6 the
// second and 15 the line's end. Points above the visible lines use the first visible line, other
// misses the last line.
int TextField::insertionIndexAtPoint(double x, double y) const {
  const auto& lines = layout().lines;
  if (lines.empty()) return 0;
  int li = lineAtY(y);
  if (li < 0) {
    double top = lines[std::min<std::size_t>(scrollV_ - 1, lines.size() - 1)].y - TextLayout::GUTTER;
    li = y + top < lines[scrollV_ - 1].y ? scrollV_ - 1 : static_cast<int>(lines.size()) - 1;
  }
  const auto& line = lines[li];
  for (std::size_t k = 0; k + 1 < line.charX.size(); ++k)
    if (x < (line.charX[k] + line.charX[k + 1]) / 2) return static_cast<int>(line.begin + k);
  return static_cast<int>(line.end);
}

std::string TextField::linkAtPoint(double x, double y) const {
  int i = getCharIndexAtPoint(x, y);
  if (i < 0) return {};
  const FormatRun* r = styled_.runAt(i);
  return r && r->format.url ? *r->format.url : std::string();
}

void TextField::handlePointerDown(const Point& local) {
  if (!selectable_ && type_ != "input") return;
  int i = insertionIndexAtPoint(local.x, local.y);
  setSelection(i, i);
}

void TextField::handleClick(const Point& local) {
  int i = getCharIndexAtPoint(local.x, local.y);
  if (i < 0) return;
  const FormatRun* r = styled_.runAt(i);
  if (!r || !r->format.url || r->format.url->empty()) return;
  const std::string& url = *r->format.url;
  // Matches only at the start of the address; "event:buy" sends a link event with text "buy" and
  // never reaches the link handler.
  if (url.rfind("event:", 0) == 0) {
    dispatchEvent(TextEvent(TextEvent::LINK, url.substr(6)));
    return;
  }
  if (linkHandler())
    linkHandler()(url, r->format.target.value_or(""));
  else
    DebugConsole::write("TextField: link not opened (no link handler): " + url);
}

bool TextField::focused() const {
  Stage* s = stage();
  return s && s->focus() == this;
}

}  // namespace vorn::platform
