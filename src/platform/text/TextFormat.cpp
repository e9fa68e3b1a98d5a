/*
 * Merges and compares text formats field by field, an empty optional meaning the attribute is
 * unspecified.
 */
#include "platform/text/TextFormat.h"

namespace vorn::platform {

namespace {
template <class T>
void take(std::optional<T>& mine, const std::optional<T>& theirs) {
  if (theirs) mine = theirs;
}
template <class T>
void keepEqual(std::optional<T>& mine, const std::optional<T>& theirs) {
  // An emptied field stays empty through later calls, so formats can be folded in one after
  // another.
  if (mine != theirs) mine.reset();
}
}  // namespace

// Both apply and intersect expand this list; an attribute left out here is ignored by both.
#define VORN_FORMAT_FIELDS(F) \
  F(font) F(size) F(color) F(bold) F(italic) F(underline) F(url) F(target) F(align) F(leftMargin) F(rightMargin) \
  F(indent) F(leading)

void TextFormat::apply(const TextFormat& o) {
#define F(n) take(n, o.n);
  VORN_FORMAT_FIELDS(F)
#undef F
}

void TextFormat::intersect(const TextFormat& o) {
#define F(n) keepEqual(n, o.n);
  VORN_FORMAT_FIELDS(F)
#undef F
}

TextFormat TextFormat::defaults() {
  return TextFormat("Times New Roman", 12.0, 0u, false, false, false, std::string(), std::string(),
                    std::string("left"), 0.0, 0.0, 0.0, 0.0);
}

}  // namespace vorn::platform
