#pragma once
// Streams a response: "open" when it starts, "progress" (ProgressEvent) each
// time bytes arrived (they are readable at once), "complete" at the end, or
// "ioError" / "securityError". The reader takes bytes through ByteSource;
// bytes not yet taken stay buffered. close() can be called at any time and
// ends the stream without further reports.
//
// The buffer is bounded: once MAX_UNREAD bytes wait beyond what the reader
// has said it waits for (ByteSource::awaiting), the transfer is held back
// (the peer waits, the connection stays open) until the reader has taken
// half of them. A reader that never reads therefore holds a stream at about
// MAX_UNREAD bytes, plus the one piece the transport keeps back.

#include <cstdint>
#include <memory>

#include "platform/events/EventDispatcher.h"
#include "platform/net/HttpTransport.h"
#include "platform/values/ByteSource.h"
#include "platform/values/ChunkQueue.h"

namespace vorn::platform {

class URLStream : public EventDispatcher, public ByteSource {
 public:
  static constexpr std::size_t MAX_UNREAD = std::size_t(1) << 19;

  URLStream();
  ~URLStream() override;

  // Starts a stream; one under way is closed first.
  void load(const URLRequest& request);
  // Ends the transfer and drops the bytes not taken yet.
  void close();
  // True from load() until completion, an error or close(). Bytes that
  // arrived stay readable after completion until close().
  bool connected() const;

  // Bytes that arrived and were announced by "progress"; a transport may
  // have handed over more already.
  std::size_t bytesAvailable() const override { return queue_.bytesAvailable() - unannounced_; }
  void readBytes(ByteArray& target, std::size_t offset = 0, std::size_t length = 0) override;
  void readRaw(std::uint8_t* out, std::size_t length) override;
  void skip(std::size_t length) override;
  void awaiting(std::size_t length) override;

  std::uint64_t bytesLoaded() const { return bytesLoaded_; }
  std::int64_t bytesTotal() const { return bytesTotal_; }
  int status() const { return status_; }
  // True while the transfer is held back for want of reading.
  bool heldBack() const { return held_; }
  // Memory the buffer holds (see ChunkQueue::bytesHeld).
  std::size_t bytesHeld() const { return queue_.bytesHeld(); }

 private:
  class Sink;
  void notify(Event& event);
  std::size_t limit() const { return queue_.awaited() + MAX_UNREAD; }
  // After a read: lets the transfer go on once there is room.
  void maybeResume();
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<HttpTransfer> transfer_;
  ChunkQueue queue_;
  std::size_t unannounced_ = 0;  // received, "progress" not sent yet
  bool held_ = false;
  std::uint64_t bytesLoaded_ = 0;
  std::int64_t bytesTotal_ = -1;
  int status_ = 0;
  friend class Sink;
};

}  // namespace vorn::platform
