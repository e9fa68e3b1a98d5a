#pragma once
// One text read of a local file for a resource stage: the loader, its three
// listeners, and its release on a later loop turn (the loader may be the one
// dispatching the notice being handled). Either handler runs once the read
// has already been dropped, so it may start another read at once.
//
// The text is handed over where the loader holds it (without a byte order
// mark), valid during the call, with at least READ_AHEAD readable bytes
// after it: a parser that reads a little past the end (the resource map's)
// reads it in place instead of copying it first.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/events/ErrorEvent.h"
#include "platform/events/ListenerGroup.h"
#include "platform/events/EventDispatcher.h"

namespace vorn::platform {
class URLLoader;
}

namespace vorn::resources {

class LocalTextRead {
 public:
  static constexpr std::size_t READ_AHEAD = 64;
  using TextHandler = std::function<void(std::string_view text)>;
  using ErrorHandler = std::function<void(const platform::ErrorEvent& event)>;

  LocalTextRead() = default;
  ~LocalTextRead() { drop(); }
  LocalTextRead(const LocalTextRead&) = delete;
  LocalTextRead& operator=(const LocalTextRead&) = delete;

  // Drops a read under way first. Rethrows what starting the load throws,
  // with the read dropped.
  void start(const std::string& url, TextHandler onText, ErrorHandler onError);
  void drop();

 private:
  std::shared_ptr<platform::URLLoader> loader_;
  // The loader's completion and errors, dropped together.
  platform::ListenerGroup loaderListeners_;
};

}  // namespace vorn::resources
