#pragma once
// Streams a response: "open" when it starts, "progress" (ProgressEvent) each
// time bytes arrived (they are readable at once), "complete" at the end, or
// "ioError" / "securityError". The reader takes bytes through ByteSource;
// bytes not yet taken stay buffered. close() can be called at any time and
// ends the stream without further reports.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/events/EventDispatcher.h"
#include "platform/net/HttpTransport.h"
#include "platform/values/ByteSource.h"

namespace vorn::platform {

class URLStream : public EventDispatcher, public ByteSource {
 public:
  URLStream();
  ~URLStream() override;

  // Starts a stream; one under way is closed first.
  void load(const URLRequest& request);
  // Ends the transfer and drops the bytes not taken yet.
  void close();
  // True from load() until completion, an error or close(). Bytes that
  // arrived stay readable after completion until close().
  bool connected() const;

  std::size_t bytesAvailable() const override { return available_; }
  void readBytes(ByteArray& target, std::size_t offset = 0, std::size_t length = 0) override;
  void readRaw(std::uint8_t* out, std::size_t length) override;
  void skip(std::size_t length) override;

  std::uint64_t bytesLoaded() const { return bytesLoaded_; }
  std::int64_t bytesTotal() const { return bytesTotal_; }
  int status() const { return status_; }

 private:
  class Sink;
  void notify(Event& event);
  // Copies length bytes from the front chunks to out (or appends them to
  // vec), dropping chunks that are used up.
  void take(std::uint8_t* out, std::size_t length);
  void takeAppend(std::vector<std::uint8_t>& vec, std::size_t length);
  void discard(std::size_t length);
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<HttpTransfer> transfer_;
  // Arrived chunks, taken from the front; no byte is copied twice.
  std::deque<std::vector<std::uint8_t>> chunks_;
  std::size_t frontOffset_ = 0;
  std::size_t available_ = 0;
  std::uint64_t bytesLoaded_ = 0;
  std::int64_t bytesTotal_ = -1;
  int status_ = 0;
  friend class Sink;
};

}  // namespace vorn::platform
