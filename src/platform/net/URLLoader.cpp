#include "platform/net/URLLoader.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "platform/events/ErrorEvent.h"
#include "platform/events/ProgressEvent.h"
#include "platform/loop/Loop.h"

namespace vorn::platform {

namespace {
// A declared length is a hint from the server, not a promise: never reserve
// more than this up front because of it.
constexpr std::int64_t kMaxReserve = std::int64_t(512) << 20;

// Makes room for a body of the declared length. A large body lands in fresh
// memory, and taking a fault per 4 kB page costs more than copying the bytes;
// huge pages, where the system offers them on request, cut that to one
// fault per 2 MB.
void reserveFor(std::vector<std::uint8_t>& bytes, std::int64_t contentLength) {
  // A little room past the body lets a reader that reads ahead of the end
  // (the resource map's parser) read it where it lies.
  const std::int64_t want = contentLength + static_cast<std::int64_t>(URLLoader::READ_AHEAD);
  if (contentLength <= 0 || bytes.capacity() >= static_cast<std::size_t>(want)) return;
  bytes.reserve(static_cast<std::size_t>(std::min(want, kMaxReserve)));
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  auto end = begin + bytes.capacity();
  std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  std::uintptr_t last = end & ~(kHuge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

// Every notice leaves the loader's state consistent before it dispatches, and
// the dispatch is the last thing a notice does: a listener may close, reload
// or destroy the loader.
class URLLoader::Sink final : public HttpTransferSink {
 public:
  explicit Sink(URLLoader& owner) : owner_(owner) {}

  void transferOpen(int status, std::int64_t contentLength) override {
    owner_.status_ = status;
    owner_.bytesTotal_ = contentLength;
    reserveFor(owner_.data_.bytes(), contentLength);
    Event e(Event::OPEN);
    owner_.notify(e);
  }

  void transferHeaders(int, std::int64_t contentLength) override { reserveFor(owner_.data_.bytes(), contentLength); }

  bool receive(const std::uint8_t* data, std::size_t size) override {
    // The whole body is what a loader is for: it never holds the peer back.
    auto& bytes = owner_.data_.bytes();
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }

  bool receiveWhole(std::vector<std::uint8_t>& body) override {
    // A body read whole (a local file) becomes the loader's as it is: a
    // 4 MB resource map is not copied on the loop thread.
    auto& bytes = owner_.data_.bytes();
    if (!bytes.empty()) return false;
    bytes.swap(body);
    return true;
  }

  void transferData(std::size_t size) override {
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
    owner_.data_.clear();
    ErrorEvent e(kind == HttpErrorKind::Security ? ErrorEvent::SECURITY_ERROR : ErrorEvent::IO_ERROR, text, code);
    owner_.notify(e);
  }

 private:
  URLLoader& owner_;
};

URLLoader::URLLoader() : sink_(std::make_unique<Sink>(*this)) {}

URLLoader::URLLoader(const URLRequest& request) : URLLoader() { load(request); }

URLLoader::~URLLoader() { transfer_.reset(); }

void URLLoader::load(const URLRequest& request) {
  close();
  data_.clear();
  bytesLoaded_ = 0;
  bytesTotal_ = -1;
  status_ = 0;
  transfer_ = HttpTransport::startRequest(request, *sink_);
}

void URLLoader::close() { transfer_.reset(); }

bool URLLoader::loading() const { return transfer_ != nullptr; }

std::string URLLoader::text() const {
  auto view = data_.view();
  if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  return std::string(view);
}

void URLLoader::notify(Event& event) {
  // A listener's exception goes to the uncaught-error hook; the transfer and
  // the listeners of later notices go on.
  if (Loop* loop = Loop::currentOrNull())
    loop->invoke([&] { dispatchEvent(event); });
  else
    dispatchEvent(event);
}

}  // namespace vorn::platform
