#pragma once
// Debug-console lines delivered on the loop, in the order they were written,
// to any number of listeners (the --exit-when watch, the script's waitFor).
// A line may be written on any thread; listeners always hear it on the loop
// thread, on a later turn, never inside the write.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vorn::platform {
class Loop;
}

namespace vorn::launcher {

class ConsoleFeed {
 public:
  using Listener = std::function<void(const std::string& line)>;

  explicit ConsoleFeed(platform::Loop& loop);
  ~ConsoleFeed();
  ConsoleFeed(const ConsoleFeed&) = delete;
  ConsoleFeed& operator=(const ConsoleFeed&) = delete;

  // Returns an id for remove().
  std::uint64_t add(Listener listener);
  void remove(std::uint64_t id);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::uint64_t sink_ = 0;
};

}  // namespace vorn::launcher
