#pragma once
// Downloads one group of resource files in a single request: a POST of the
// logical names ("file" fields, repeated) to the bundle address, answered by
// a tar archive that is parsed while it streams in. Every parsed entry is
// passed on at once as "fileParsed" (a copy of the parser's event, carrying
// the same entry); the command writes nothing itself.
//
// It always ends with completion: at the end of the archive, after
// timeOutDelay milliseconds without new bytes (also before the first byte),
// on a stream error, or on stop(). The owner tells success from failure by
// `total`, the names asked for that did not arrive. The response ending
// without the archive's end block does not end the command: the time-out
// does. A stop() after the end reports completion once more, which is what
// moves a sequence on that reached this command after it had been stopped.
//
// What a server sends is bounded by what was asked for: each entry by
// entryLimit (by name; without one, limits.entryCap), an entry that claims
// more is refused and skipped ("fileRefused" passes it on), and the whole
// response by the sum of what the asked entries may be, with their headers,
// padding and the closing blocks. A response that goes past that, or that
// stays below limits.minBytesPerSecond over a whole limits.rateWindowMs, is
// ended the way a time-out ends it (log line, "tarTimeoutError",
// completion): an archive of endless empty headers and one that sends a
// byte every 50 s both end.
//
// An owner whose writes fall behind holds the command (hold/release): the
// parser stops after the entry it just passed on, the stream stops
// receiving at its bound (the server waits), and the time-out, which
// measures the server's silence and not ours, is off until release().

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DownloadLimits.h"
#include "platform/commands/AsyncCommand.h"
#include "platform/events/ListenerGroup.h"

namespace vorn::platform {
class Timer;
class URLStream;
}  // namespace vorn::platform

namespace vorn::resources {

class StreamTarParser;
class TarParserEvent;

class DownloadAndParseTarCommand : public platform::AsyncCommand {
 public:
  using Names = std::vector<std::string>;

  // files is shared, so its owner may still add names until execute().
  DownloadAndParseTarCommand(std::string path, std::shared_ptr<Names> files);
  DownloadAndParseTarCommand(std::string path, Names files);
  ~DownloadAndParseTarCommand() override;

  void execute() override;
  void stop();

  void hold();
  void release();
  bool held() const { return held_; }

  bool finished() const { return finished_; }
  // Finished, or reporting its end right now.
  bool ending() const { return finished_ || reporting_; }
  const std::string& path() const { return path_; }

  // Inactivity time-out in milliseconds; 0 means none.
  std::uint32_t timeOutDelay = 60000;
  // The parser's throttle (from the launcher's settings).
  bool checkRecursive = false;
  // The bounds on entries and on the response (from the launcher's settings).
  core::DownloadLimits limits;
  // The most bytes an entry of that name may have; unset: limits.entryCap.
  std::function<std::uint64_t(std::string_view name)> entryLimit;
  // The most bytes the response may have: worked out by execute().
  std::uint64_t byteBudget() const { return budget_; }
  // Names asked for that have not arrived: the count of names at execute(),
  // less one per parsed entry (entries not asked for count too).
  std::int32_t total = 0;

 private:
  void streamOpen();
  void streamProgress();
  void streamError(platform::Event& event);
  void fileParsed(TarParserEvent& event);
  void timeOut(platform::Event& event);
  void rateCheck();
  // The time-out's way out, for any reason the server is given up on.
  void giveUp(const std::string& why);
  std::uint64_t limitOf(std::string_view name) const;
  void createParser();
  void restartTimer();
  void finish(bool complete);

  std::string path_;
  std::shared_ptr<Names> files_;
  std::unique_ptr<platform::Timer> timer_;
  std::unique_ptr<platform::Timer> rateTimer_;
  std::uint64_t budget_ = 0;
  std::uint64_t windowStart_ = 0;  // bytes loaded when the rate window began
  bool rateStarted_ = false;
  std::shared_ptr<platform::URLStream> stream_;
  std::shared_ptr<StreamTarParser> parser_;
  bool finished_ = false;
  bool reporting_ = false;
  bool held_ = false;

  // The timer's, the stream's and the parser's: all dropped at the end.
  platform::ListenerGroup listeners_;
};

}  // namespace vorn::resources
