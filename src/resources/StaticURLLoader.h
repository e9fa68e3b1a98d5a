#pragma once
// Fetches a small file by trying its gzip variant first (the address with
// ".gz" added to its path, the query kept behind it) and then the plain
// address, up to three times, 100 ms apart. So a file is asked for four
// times at most; an address whose path already ends in ".gz" is only tried
// plainly, three times, and not unpacked.
//
// Reports Event::COMPLETE (data holds the response: the unpacked bytes when
// the variant answered, the plain response otherwise), or an ErrorEvent
// "ioError" with the last failure's text and code once every attempt failed,
// or "securityError" at once (no retry after a security failure).

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/DownloadLimits.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/ListenerGroup.h"
#include "platform/loop/Timer.h"
#include "platform/net/URLLoader.h"

namespace vorn::resources {

// The call is not allowed in the object's present state.
class IllegalOperationError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class StaticURLLoader : public platform::EventDispatcher {
 public:
  static constexpr const char* GZ_SUFFIX = ".gz";
  static constexpr int ATTEMPTS = 3;
  static constexpr int RETRY_DELAY_MS = 100;

  explicit StaticURLLoader(const std::optional<std::string>& url = std::nullopt);
  ~StaticURLLoader() override;

  // Throws IllegalOperationError while a load is under way (the running load
  // goes on untouched); close() it first.
  void load(const std::string& url);
  // Ends the current load, if any, without further reports; clears data.
  void close();
  bool loading() const { return loading_; }
  const std::string& url() const { return url_; }

  // The response of the last completed load, read as UTF-8 text by callers.
  std::string data;
  // The most bytes the gzip variant may unpack to.
  std::size_t maxUnpacked = core::DownloadLimits{}.entryCap;

 private:
  void startLoader(std::unique_ptr<platform::URLLoader> loader, const std::string& url);
  void plainAttempt();
  void dropLoader(bool clearData);
  void completeHandler();
  void ioErrorHandler(const std::string& text, int code);
  void securityErrorHandler(const std::string& text, int code);

  std::unique_ptr<platform::URLLoader> loader_;
  bool loaderUnpacks_ = false;
  // The inner loader's completion and errors, dropped together.
  platform::ListenerGroup loaderListeners_;
  platform::Timer retryTimer_{RETRY_DELAY_MS, 1};
  platform::ListenerHandle retryHandle_;
  int attemptsLeft_ = ATTEMPTS;
  std::string url_;
  bool loading_ = false;
};

}  // namespace vorn::resources
