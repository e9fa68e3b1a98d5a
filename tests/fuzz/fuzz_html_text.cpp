// The HTML subset of marked-up texts: parsing, writing back, and laying the
// result out in a text field must survive any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "platform/text/HtmlText.h"
#include "platform/display/TextField.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorn::platform;
  std::string expanded;
  // Marked-up texts are a few hundred bytes; 4 KiB still nests a thousand
  // tags deep.
  std::string html(vorn::fuzz::expandInput(data, size, expanded, 4 * 1024));
  StyledText st = HtmlText::parse(html, TextFormat::defaults());
  // Runs cover the text without gaps.
  std::size_t at = 0;
  for (const auto& r : st.runs) {
    if (r.begin != at || r.end <= r.begin) __builtin_trap();
    at = r.end;
  }
  if (at != st.text.size()) __builtin_trap();
  StyledText again = HtmlText::parse(HtmlText::write(st), TextFormat::defaults());
  if (again.text != st.text) __builtin_trap();
  auto tf = std::make_shared<TextField>();
  tf->setWordWrap(true);
  tf->setWidth(50);
  tf->setHtmlText(html);
  (void)tf->numLines();
  (void)tf->getCharIndexAtPoint(10, 10);
  return 0;
}
