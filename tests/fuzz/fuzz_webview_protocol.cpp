// What the web view helper sends (and the commands it reads): any bytes,
// cut into lines by the reader in pieces of the input's choosing. Refusals
// are values, never exceptions; what parses must survive its own encoding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/desktop/LineReader.h"
#include "platform/desktop/WebViewProtocol.h"

using namespace vorn::platform::desktop;

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}

void parseBoth(const std::string& line) {
  if (auto e = WebViewProtocol::parseEvent(line)) {
    auto again = WebViewProtocol::parseEvent(WebViewProtocol::encode(*e));
    check(again && again->kind == e->kind && again->url == e->url && again->text == e->text &&
          again->key == e->key && again->canGoBack == e->canGoBack && again->protocol == e->protocol);
  }
  if (auto c = WebViewProtocol::parseCommand(line)) {
    auto again = WebViewProtocol::parseCommand(WebViewProtocol::encode(*c));
    check(again && again->kind == c->kind && again->url == c->url && again->source == c->source &&
          again->x == c->x && again->y == c->y && again->width == c->width && again->height == c->height &&
          again->visible == c->visible && again->parent == c->parent);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the piece size the stream arrives in.
  std::size_t piece = 1 + data[0] % 64;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  parseBoth(std::string(rest));
  LineReader reader(4096);
  std::string line;
  for (std::size_t at = 0; at < rest.size(); at += piece) {
    auto part = rest.substr(at, piece);
    reader.push(part.data(), part.size());
    while (reader.next(line)) {
      check(line.size() <= 4096 && line.find('\n') == std::string::npos);
      parseBoth(line);
    }
  }
  return 0;
}
