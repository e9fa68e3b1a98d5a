#include "platform/net/URLStream.h"

#include <algorithm>
#include <cstring>

#include "platform/events/ErrorEvent.h"
#include "platform/events/ProgressEvent.h"
#include "platform/loop/Loop.h"
#include "platform/values/ByteArray.h"

namespace vorn::platform {

// As in URLLoader: state first, the dispatch last, since a listener may close
// or destroy the stream.
class URLStream::Sink final : public HttpTransferSink {
 public:
  explicit Sink(URLStream& owner) : owner_(owner) {}

  void transferOpen(int status, std::int64_t contentLength) override {
    owner_.status_ = status;
    owner_.bytesTotal_ = contentLength;
    Event e(Event::OPEN);
    owner_.notify(e);
  }

  void transferData(const std::uint8_t* data, std::size_t size) override {
    transferChunk(std::vector<std::uint8_t>(data, data + size));
  }

  void transferChunk(std::vector<std::uint8_t>&& chunk) override {
    if (chunk.empty()) return;
    std::size_t size = chunk.size();
    owner_.chunks_.push_back(std::move(chunk));
    owner_.available_ += size;
    owner_.bytesLoaded_ += size;
    ProgressEvent e(ProgressEvent::PROGRESS, static_cast<double>(owner_.bytesLoaded_),
                    static_cast<double>(std::max<std::int64_t>(owner_.bytesTotal_, 0)));
    owner_.notify(e);
  }

  void transferComplete() override {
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

URLStream::~URLStream() { transfer_.reset(); }

void URLStream::load(const URLRequest& request) {
  close();
  bytesLoaded_ = 0;
  bytesTotal_ = -1;
  status_ = 0;
  transfer_ = HttpTransport::startRequest(request, *sink_);
}

void URLStream::close() {
  transfer_.reset();
  chunks_.clear();
  frontOffset_ = 0;
  available_ = 0;
}

bool URLStream::connected() const { return transfer_ != nullptr; }

void URLStream::take(std::uint8_t* out, std::size_t length) {
  while (length) {
    auto& front = chunks_.front();
    std::size_t n = std::min(length, front.size() - frontOffset_);
    std::memcpy(out, front.data() + frontOffset_, n);
    out += n;
    length -= n;
    discard(n);
  }
}

void URLStream::takeAppend(std::vector<std::uint8_t>& vec, std::size_t length) {
  // Geometric growth: a reader that appends piece by piece to one buffer must
  // not pay a reallocation (and a copy of everything so far) per piece.
  std::size_t need = vec.size() + length;
  if (vec.capacity() < need) vec.reserve(std::max(need, vec.capacity() * 2));
  while (length) {
    auto& front = chunks_.front();
    std::size_t n = std::min(length, front.size() - frontOffset_);
    vec.insert(vec.end(), front.data() + frontOffset_, front.data() + frontOffset_ + n);
    length -= n;
    discard(n);
  }
}

void URLStream::discard(std::size_t length) {
  available_ -= length;
  while (length) {
    std::size_t left = chunks_.front().size() - frontOffset_;
    if (length < left) {
      frontOffset_ += length;
      return;
    }
    length -= left;
    chunks_.pop_front();
    frontOffset_ = 0;
  }
}

void URLStream::readBytes(ByteArray& target, std::size_t offset, std::size_t length) {
  if (length == 0) length = available_;
  if (length > available_) throw EndOfDataError();
  auto& vec = target.bytes();
  if (vec.size() < offset) vec.resize(offset);
  std::size_t overwrite = std::min(vec.size() - offset, length);
  if (overwrite) take(vec.data() + offset, overwrite);
  if (length > overwrite) takeAppend(vec, length - overwrite);
}

void URLStream::readRaw(std::uint8_t* out, std::size_t length) {
  if (length > available_) throw EndOfDataError();
  take(out, length);
}

void URLStream::skip(std::size_t length) {
  if (length > available_) throw EndOfDataError();
  discard(length);
}

void URLStream::notify(Event& event) {
  if (Loop* loop = Loop::currentOrNull())
    loop->invoke([&] { dispatchEvent(event); });
  else
    dispatchEvent(event);
}

}  // namespace vorn::platform
