/*
 * Buffers a response in a bounded queue between the transport, which pushes bytes through the
 * sink, and a reader that pulls them out. Bytes enter the queue in receive() but count as
 * unannounced until transferData() reports them, and the read methods admit only announced ones.
 * When the queue is too full the sink refuses a piece and sets held_; each read, skip or
 * awaiting() call then checks whether enough has drained to resume the transfer.
 */
#include "platform/net/URLStream.h"

#include <algorithm>

#include "platform/events/ErrorEvent.h"
#include "platform/events/ProgressEvent.h"
#include "platform/loop/Loop.h"

namespace vorn::platform {

// As in URLLoader: state first, the dispatch last, since a listener may close
// or destroy the stream.
class URLStream::Sink final : public HttpTransferSink {
 public:
  explicit Sink(URLStream& owner) : owner_(owner) {}

  bool receive(const std::uint8_t* data, std::size_t size) override {
    auto& q = owner_.queue_;
    // An empty queue takes a piece of any size; otherwise one larger than the limit would be
    // refused on every offer. With nothing awaited and 500000 bytes queued, a piece of 30000 is
    // refused, as 530000 exceeds 524288.
    if (q.bytesAvailable() > 0 && q.bytesAvailable() + size > owner_.limit()) {
      owner_.held_ = true;
      return false;
    }
    q.append(data, size);
    // Readable with its notice: the reader that the notice starts (or the
    // parser an "open" listener creates) finds the stream as it was told.
    owner_.unannounced_ += size;
    return true;
  }

  void transferOpen(int status, std::int64_t contentLength) override {
    owner_.status_ = status;
    owner_.bytesTotal_ = contentLength;
    Event e(Event::OPEN);
    owner_.notify(e);
  }

  void transferData(std::size_t size) override {
    if (size == 0) return;
    // The min keeps the unsigned count from wrapping below zero, which would throw off
    // bytesAvailable().
    owner_.unannounced_ -= std::min(size, owner_.unannounced_);
    owner_.bytesLoaded_ += size;
    ProgressEvent e(ProgressEvent::PROGRESS, static_cast<double>(owner_.bytesLoaded_),
                    static_cast<double>(std::max<std::int64_t>(owner_.bytesTotal_, 0)));
    owner_.notify(e);
  }

  void transferComplete() override {
    // Reset before the dispatch, so listeners see connected() as false and a load() made by one of
    // them is not torn down afterwards. The queue is left alone: unread bytes stay readable.
    owner_.transfer_.reset();
    Event e(Event::COMPLETE);
    owner_.notify(e);
  }

  void transferError(HttpErrorKind kind, const std::string& text, int code) override {
    owner_.transfer_.reset();
    ErrorEvent e(kind == HttpErrorKind::Security ? ErrorEvent::SECURITY_ERROR : ErrorEvent::IO_ERROR, text, code);
    owner_.notify(e);
  }

 private:
  URLStream& owner_;
};

URLStream::URLStream() : sink_(std::make_unique<Sink>(*this)) {}

// queue_ is declared after transfer_ and would be destroyed before it; ending the transfer here
// keeps the buffer alive until the transfer is gone.
URLStream::~URLStream() { transfer_.reset(); }

void URLStream::load(const URLRequest& request) {
  close();
  bytesLoaded_ = 0;
  bytesTotal_ = -1;
  status_ = 0;
  transfer_ = HttpTransport::startRequest(request, *sink_);
}

void URLStream::close() {
  // The transfer goes first, so that nothing can refill the queue once it is cleared.
  transfer_.reset();
  queue_.clear();
  unannounced_ = 0;
  held_ = false;
}

bool URLStream::connected() const { return transfer_ != nullptr; }

void URLStream::maybeResume() {
  // Compares all queued bytes, announced or not. Resuming at half the allowance (262144 bytes
  // beyond the awaited count) rather than just below the limit avoids a stop and start for every
  // small read.
  if (!held_ || queue_.bytesAvailable() > queue_.awaited() + MAX_UNREAD / 2) return;
  held_ = false;
  if (transfer_) transfer_->resume();
}

void URLStream::readBytes(ByteArray& target, std::size_t offset, std::size_t length) {
  // A length of 0 means all announced bytes. Asking for more than that throws before anything is
  // taken, so a failed read loses no data.
  if (length == 0) length = bytesAvailable();
  if (length > bytesAvailable()) throw EndOfDataError();
  if (length) queue_.readBytes(target, offset, length);
  maybeResume();
}

void URLStream::readRaw(std::uint8_t* out, std::size_t length) {
  if (length > bytesAvailable()) throw EndOfDataError();
  queue_.readRaw(out, length);
  maybeResume();
}

void URLStream::skip(std::size_t length) {
  if (length > bytesAvailable()) throw EndOfDataError();
  queue_.skip(length);
  maybeResume();
}

void URLStream::awaiting(std::size_t length) {
  queue_.awaiting(length);
  // Waiting for more than is held back: the transfer must go on.
  maybeResume();
}

void URLStream::notify(Event& event) {
  if (Loop* loop = Loop::currentOrNull())
    loop->invoke([&] { dispatchEvent(event); });
  else
    dispatchEvent(event);
}

}  // namespace vorn::platform
