#pragma once
// The runtime's developer output: one line at a time, to stderr by default or
// to a file. Sinks let the executable watch lines (for --exit-when) and tests
// capture them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorn::platform {

class DebugConsole {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Writes one console line; line breaks inside the text stay inside it.
  static void write(std::string_view line);

  // Lines go to this file (appended, flushed per line) instead of stderr;
  // an empty path goes back to stderr. Returns false when the file cannot be
  // opened (the console keeps its previous target).
  static bool setFile(const std::string& path);
  static void setStderrEnabled(bool enabled);
  // With times on, every line written to the file or stderr starts with the
  // seconds since they were turned on, "[12.345] ", so a reader can tell how
  // long each step took; sinks still get the bare line. Turning them on
  // again restarts the count.
  static void setTimestamps(bool enabled);

  static std::uint64_t addSink(Sink sink);
  static void removeSink(std::uint64_t id);
};

}  // namespace vorn::platform
