// The pattern lists' matching rule against its compiled form: the input's
// lines up to the first empty line are patterns, in lists of three; the
// rest are names. The automaton must give every name exactly the lists the
// plain rule gives, alone and two names at a time.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/PatternMatcher.h"

using namespace vorn::resources;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void checkMatcher(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= text.size();) {
    const auto nl = std::min(text.find('\n', at), text.size());
    lines.emplace_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  std::vector<std::vector<std::string>> lists(1);
  std::size_t i = 0;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    if (lists.back().size() == 3 && lists.size() < PatternMatcher::kMaxLists) lists.emplace_back();
    lists.back().push_back(lines[i]);
  }
  std::vector<std::span<const std::string>> spans(lists.begin(), lists.end());
  const PatternMatcher matcher(spans);
  for (; i < lines.size(); ++i) {
    std::uint32_t want = 0;
    for (std::size_t l = 0; l < lists.size(); ++l)
      if (PatternMatcher::matchesAny(lines[i], lists[l])) want |= 1u << l;
    require(matcher.match(lines[i]) == want);
    const std::string& other = i > 0 ? lines[i - 1] : lines[i];
    std::uint32_t a = 0, b = 0;
    matcher.matchTwo(lines[i], other, a, b);
    require(a == want && b == matcher.match(other));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkMatcher(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
