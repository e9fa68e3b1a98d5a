#pragma once
// The line protocol between the launcher and its web view helper
// (vornzone-webview): one JSON object per line, each way, over a socket the
// launcher hands the helper as a descriptor.
//
// Launcher to helper (commands):
//   {"cmd":"load","url":U}
//   {"cmd":"place","x":X,"y":Y,"width":W,"height":H,"visible":B,"parent":P}
//        screen pixels; P is the launcher's X11 window (0: none), which the
//        helper's window stays above
//   {"cmd":"back"}
//   {"cmd":"script","source":S}      honoured only by a helper started for tests
//   {"cmd":"close"}
// Helper to launcher (events):
//   {"event":"ready","protocol":1}
//   {"event":"locationChanging","url":U}
//   {"event":"locationChange","url":U,"canGoBack":B}
//   {"event":"complete","url":U,"canGoBack":B}
//   {"event":"loadFailed","url":U,"message":T}
//   {"event":"key","key":"back"|"menu"|"search"}
//   {"event":"fatal","message":T}    the helper cannot go on and exits
//
// What the helper sends is outside input: the parsers refuse anything but
// these shapes (unknown names, missing or mistyped members, addresses with
// control characters, values out of range, texts too long, nesting), and a
// line longer than MAX_LINE is refused before it is parsed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform::desktop {

class WebViewProtocol {
 public:
  static constexpr int VERSION = 1;
  static constexpr std::size_t MAX_LINE = 256 * 1024;
  static constexpr std::size_t MAX_URL = 64 * 1024;
  static constexpr std::size_t MAX_TEXT = 4096;
  static constexpr std::size_t MAX_SCRIPT = 128 * 1024;
  static constexpr int MAX_COORDINATE = 1 << 20;

  struct HelperEvent {
    enum class Kind { Ready, LocationChanging, LocationChange, Complete, LoadFailed, Key, Fatal };
    Kind kind = Kind::Ready;
    std::string url;
    bool canGoBack = false;
    std::string text;  // loadFailed, fatal
    std::string key;   // "back", "menu" or "search"
    int protocol = 0;  // ready
  };

  struct Command {
    enum class Kind { Load, Place, Back, Script, Close };
    Kind kind = Kind::Close;
    std::string url;     // load
    std::string source;  // script
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    std::uint64_t parent = 0;
  };

  // Null, with the reason in *why, for a line that is not one of the events.
  static std::optional<HelperEvent> parseEvent(std::string_view line, std::string* why = nullptr);
  static std::optional<Command> parseCommand(std::string_view line, std::string* why = nullptr);
  // One line each, ending in "\n".
  static std::string encode(const HelperEvent& event);
  static std::string encode(const Command& command);
};

}  // namespace vorn::platform::desktop
