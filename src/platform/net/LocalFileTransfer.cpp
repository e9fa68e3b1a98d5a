#include "platform/net/LocalFileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/loop/Loop.h"
#include "platform/net/URLLoader.h"
#include "platform/values/Url.h"

namespace vorn::platform {

namespace {

enum class Root { None, Storage, Cache, Application };

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

Root rootOf(std::string_view url, std::string_view* rest) {
  if (startsWithNoCase(url, "app-storage:")) {
    *rest = url.substr(12);
    return Root::Storage;
  }
  // The cache directory, for a storage root kept there instead.
  if (startsWithNoCase(url, "app-cache:")) {
    *rest = url.substr(10);
    return Root::Cache;
  }
  if (startsWithNoCase(url, "app:")) {
    *rest = url.substr(4);
    return Root::Application;
  }
  return Root::None;
}

struct Outcome {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> error;  // detail of an I/O error
};

// One file's delivery. The sink may close or destroy its loader from inside
// any notice; the state outlives that, and a cleared sink ends the delivery.
struct State : std::enable_shared_from_this<State> {
  HttpTransferSink* sink = nullptr;
  std::string url;
  Outcome outcome;
  bool opened = false;
  bool waiting = false;  // the sink refused the bytes; resume() offers them again

  void deliver();
  void resume();
};

class Transfer final : public HttpTransfer {
 public:
  explicit Transfer(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ~Transfer() override { cancel(); }
  void cancel() override { state_->sink = nullptr; }
  void resume() override { state_->resume(); }

 private:
  std::shared_ptr<State> state_;
};

// Reads the whole file into one block, sized from fstat so a large file is
// never grown (and copied) along the way.
void readWhole(const std::filesystem::path& path, Outcome& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.error = std::strerror(errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    out.error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    ::close(fd);
    return;
  }
  // Room past the end for a reader that reads ahead of it: the loader takes
  // this block over as it is.
  out.bytes.reserve(static_cast<std::size_t>(st.st_size) + URLLoader::READ_AHEAD);
  out.bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  for (;;) {
    if (got == out.bytes.size()) {
      // At the size fstat gave: the end, unless the file grew meanwhile. A
      // small read tells, without growing (and copying) the whole buffer.
      char more[4096];
      ssize_t n = ::read(fd, more, sizeof more);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.error = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      out.bytes.insert(out.bytes.end(), more, more + n);
      got += static_cast<std::size_t>(n);
      continue;
    }
    ssize_t n = ::read(fd, out.bytes.data() + got, out.bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.error = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.bytes.resize(got);
  ::close(fd);
}

void State::deliver() {
  Loop& loop = Loop::current();
  auto keep = shared_from_this();
  if (outcome.error) {
    HttpTransferSink* s = std::exchange(sink, nullptr);
    if (s) loop.invoke([&] { s->transferError(HttpErrorKind::IO, HttpTransport::ioErrorText(url, *outcome.error), HttpTransport::STREAM_ERROR_ID); });
    return;
  }
  const auto size = static_cast<std::int64_t>(outcome.bytes.size());
  if (!opened) {
    opened = true;
    if (sink) loop.invoke([&] { sink->transferHeaders(0, size); });
    if (sink) loop.invoke([&] { sink->transferOpen(0, size); });
  }
  if (!outcome.bytes.empty() && sink) {
    bool taken = false;
    const std::size_t n = outcome.bytes.size();
    loop.invoke([&] { taken = sink->receiveWhole(outcome.bytes) || sink->receive(outcome.bytes.data(), outcome.bytes.size()); });
    if (!taken) {
      waiting = true;
      return;
    }
    std::vector<std::uint8_t>().swap(outcome.bytes);  // "= {}" would keep the memory
    if (sink) loop.invoke([&] { sink->transferData(n); });
  }
  if (HttpTransferSink* s = std::exchange(sink, nullptr)) loop.invoke([&] { s->transferComplete(); });
}

void State::resume() {
  if (!waiting) return;
  waiting = false;
  std::weak_ptr<State> weak = shared_from_this();
  Loop::current().post([weak] {
    if (auto self = weak.lock(); self && self->sink) self->deliver();
  });
}

}  // namespace

bool LocalFileTransfer::handles(std::string_view url) {
  std::string_view rest;
  return rootOf(url, &rest) != Root::None;
}

std::unique_ptr<HttpTransfer> LocalFileTransfer::start(const URLRequest& request, HttpTransferSink& sink) {
  auto state = std::make_shared<State>();
  state->sink = &sink;
  state->url = request.url;
  const std::string& url = state->url;
  std::string_view rest;
  Root root = rootOf(url, &rest);

  // The query and fragment name nothing on disk; any number of leading
  // slashes is accepted ("app-storage:/a" and "app-storage:///a" alike),
  // since the name stays below the root either way.
  rest = rest.substr(0, rest.find_first_of("?#"));
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);

  std::optional<std::filesystem::path> path;
  std::string refusal;
  try {
    std::string name = urlDecode(rest);
    const auto base = root == Root::Storage ? FileSystem::storageRoot()
                      : root == Root::Cache ? FileSystem::cacheDirectory()
                                            : FileSystem::applicationDirectory();
    path = FileSystem::resolveBelow(base, name);
  } catch (const std::exception& e) {
    refusal = e.what();
  }

  Loop& loop = Loop::current();
  if (!path) {
    state->outcome.error = refusal;
    loop.post([state] { state->deliver(); });
  } else {
    auto outcome = std::make_shared<Outcome>();
    loop.runInBackground([p = *path, outcome] { readWhole(p, *outcome); },
                         [state, outcome](std::exception_ptr error) {
                           state->outcome = std::move(*outcome);
                           if (error) state->outcome.error = Loop::describe(error);
                           state->deliver();
                         });
  }
  return std::make_unique<Transfer>(state);
}

}  // namespace vorn::platform
