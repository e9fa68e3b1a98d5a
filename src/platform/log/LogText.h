#pragma once
// Values written to the log come from outside as often as not: entry and
// stored names of a resource map or an archive, server texts, file names.
// Written raw, a line break in one forges a log line and an escape sequence
// drives the terminal that shows the log. escapeLogText makes any text one
// inert line: control characters (C0, DEL, C1), the Unicode line and
// paragraph separators and the bidirectional overrides become \n, \r, \t,
// \xHH or \uHHHH; bytes that are not UTF-8 become \xHH. Everything else,
// Cyrillic included, stays as it is, and so does the backslash: the result is
// for reading, not for decoding back.

#include <string>
#include <string_view>

namespace vorn::platform {

// Whether escapeLogText would change the text.
bool needsLogEscape(std::string_view text) noexcept;
std::string escapeLogText(std::string_view text);

}  // namespace vorn::platform
