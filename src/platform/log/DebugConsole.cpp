/*
 * Sends each console line to one stream, the open file or else stderr if enabled, and then to the
 * registered sinks. The settings live in one process-wide state, and every method here takes its
 * mutex. Sinks run after that mutex is released, on the thread that called write().
 */
#include "platform/log/DebugConsole.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

namespace vorn::platform {

namespace {
struct ConsoleState {
  std::mutex mutex;
  FILE* file = nullptr;
  bool stderrEnabled = true;
  bool timestamps = false;
  std::chrono::steady_clock::time_point origin;
  // Ids count up and are not reused, so removing a stale id does nothing.
  std::uint64_t nextSink = 1;
  std::map<std::uint64_t, DebugConsole::Sink> sinks;
};
ConsoleState& state() {
  static ConsoleState s;
  return s;
}
}  // namespace

void DebugConsole::write(std::string_view line) {
  auto& s = state();
  std::map<std::uint64_t, Sink> sinks;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    FILE* out = s.file ? s.file : (s.stderrEnabled ? stderr : nullptr);
    if (out) {
      if (s.timestamps) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s.origin);
        // 12045 ms prints as "[12.045] "; the zero padding keeps the fraction right.
        std::fprintf(out, "[%lld.%03lld] ", static_cast<long long>(ms.count() / 1000),
                     static_cast<long long>(ms.count() % 1000));
      }
      std::fwrite(line.data(), 1, line.size(), out);
      std::fputc('\n', out);
      std::fflush(out);
    }
    // Calling a copy lets a sink use write(), addSink() or removeSink() without deadlocking on the
    // mutex. A sink removed meanwhile by another thread may still get this line.
    sinks = s.sinks;
  }
  for (auto& [id, sink] : sinks) sink(line);
}

bool DebugConsole::setFile(const std::string& path) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (path.empty()) {
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    return true;
  }
  // Opened before the old file is closed, so a failure leaves that one in use.
  FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return false;
  if (s.file) std::fclose(s.file);
  s.file = f;
  return true;
}

void DebugConsole::setStderrEnabled(bool enabled) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.stderrEnabled = enabled;
}

void DebugConsole::setTimestamps(bool enabled) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.timestamps = enabled;
  s.origin = std::chrono::steady_clock::now();
}

std::uint64_t DebugConsole::addSink(Sink sink) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto id = s.nextSink++;
  s.sinks.emplace(id, std::move(sink));
  return id;
}

void DebugConsole::removeSink(std::uint64_t id) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.sinks.erase(id);
}

}  // namespace vorn::platform
