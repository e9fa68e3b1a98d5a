/*
 * Runs each web view in a helper process of its own and exchanges JSON lines with it over a
 * socket. open() makes a Helper, which holds the process, channel and timers, and a HelperEngine,
 * which turns the caller's calls into commands. Incoming data passes through onData and handle to
 * the sink, and failures through fail(), which reports only the first. Either side may go first: a
 * destroyed engine asks its helper to close and sets a kill timer, while a destroyed host ends its
 * helpers and waits a bounded time for them. maybeDelete frees a Helper once nothing holds it.
 */
#include "platform/desktop/window/HelperWebViewHost.h"

#include <sys/wait.h>
#include <unistd.h>
#include <uv.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/app/KeyboardEvent.h"
#include "platform/desktop/LineReader.h"
#include "platform/desktop/UvLoop.h"
#include "platform/desktop/WebViewProtocol.h"
#include "platform/log/DebugConsole.h"

namespace vorn::platform::desktop {

namespace {

using Protocol = WebViewProtocol;

// How long a helper may live on after its channel has ended before that alone counts as a failure.
constexpr std::int64_t kEofGraceMs = 1000;

void logLine(const std::string& text) { DebugConsole::write("HelperWebViewHost: " + text); }

class HelperEngine;

}  // namespace

// One helper process and its channel. It outlives its engine (a closed view)
// until the process has ended and both uv handles are closed, and its host
// if that goes first; it deletes itself when all three are gone.
struct HelperWebViewHost::Helper {
  // Becomes null in endForHost, when the host goes before the helper. The loop is kept as a
  // separate reference because it is still needed after that.
  HelperWebViewHost* host;
  UvLoop& loop;
  // Null once the engine or the host has gone; events arriving later are then dropped.
  WebViewEngineSink* sink;
  HelperEngine* engine = nullptr;
  uv_process_t process{};
  uv_pipe_t channel{};
  // This flag and channelOpen stay true until the close callback of their handle has run, not
  // merely until uv_close is called, because libuv still uses the memory in between.
  bool processOpen = false;
  bool channelOpen = false;
  // Set when the process has ended, could not be started, or is no longer watched by libuv. From
  // then on send() and kill() do nothing.
  bool exited = false;
  bool ready = false;
  // The end of the process is expected, so it is not reported as a failure.
  bool closing = false;
  bool reported = false;
  // Posted calls that still hold a raw pointer to this object; maybeDelete waits for them.
  int pendingPosts = 0;
  LineReader reader{Protocol::MAX_LINE};
  std::vector<char> readBuffer = std::vector<char>(64 * 1024);
  Loop::TimerId startTimer = 0;
  Loop::TimerId killTimer = 0;
  Loop::TimerId eofTimer = 0;
  // The last placement asked for, in stage pixels. It is kept so that it can be sent again when
  // the parent window moves or changes its scale.
  Rectangle viewPort;
  bool visible = false;
  bool placed = false;

  Helper(HelperWebViewHost* h, WebViewEngineSink* s) : host(h), loop(h->loop_), sink(s) {}

  // The timer callbacks capture this object, so none may remain scheduled after it.
  ~Helper() {
    if (startTimer) loop.cancelTimer(startTimer);
    if (killTimer) loop.cancelTimer(killTimer);
    if (eofTimer) loop.cancelTimer(eofTimer);
  }

  void start();
  void send(const Protocol::Command& command);
  void sendPlacement();
  void onData(const char* data, std::size_t size);
  void handle(const std::string& line);
  void fail(const std::string& text);
  void kill(int signum);
  void closeByEngine();
  void closeChannel();
  void maybeDelete();
  void endForHost();
};

namespace {

// The caller's handle on a Helper. After forget() the pointer is null and the calls do nothing, so
// an engine may outlive its host.
class HelperEngine final : public WebViewEngine {
 public:
  explicit HelperEngine(HelperWebViewHost::Helper* helper) : helper_(helper) { helper_->engine = this; }
  ~HelperEngine() override {
    if (helper_) {
      // The link is cut first, because maybeDelete refuses to free a helper that still has an
      // engine.
      helper_->engine = nullptr;
      helper_->closeByEngine();
    }
  }
  void place(const Rectangle& viewPort, bool visible) override {
    if (!helper_) return;
    helper_->viewPort = viewPort;
    helper_->visible = visible;
    helper_->placed = true;
    helper_->sendPlacement();
  }
  void load(const std::string& url) override {
    if (!helper_) return;
    Protocol::Command c;
    c.kind = Protocol::Command::Kind::Load;
    c.url = url;
    helper_->send(c);
  }
  void historyBack() override {
    if (!helper_) return;
    Protocol::Command c;
    c.kind = Protocol::Command::Kind::Back;
    helper_->send(c);
  }
  void runScript(const std::string& script) override {
    if (!helper_) return;
    Protocol::Command c;
    c.kind = Protocol::Command::Kind::Script;
    c.source = script;
    helper_->send(c);
  }
  void forget() { helper_ = nullptr; }

 private:
  HelperWebViewHost::Helper* helper_;
};

// Relies on the parser having let through only the three names of the protocol, so whatever is
// left is "search".
std::uint32_t keyCodeFor(const std::string& key) {
  if (key == "back") return KeyboardEvent::BACK;
  if (key == "menu") return KeyboardEvent::MENU;
  return KeyboardEvent::SEARCH;
}

// libuv reads the bytes and the request until the write callback runs, so both live in one heap
// object that the callback deletes.
struct WriteRequest {
  uv_write_t req{};
  std::string text;
};

}  // namespace

void HelperWebViewHost::Helper::start() {
  std::filesystem::path path = host->options_.helper.empty() ? defaultHelperPath() : host->options_.helper;
  auto failSoon = [this](std::string text) {
    // Never inside open(): the view hears of it on a later turn.
    auto* self = this;
    // Counted before posting, so the helper is not freed while the posted call is waiting.
    ++pendingPosts;
    loop.post([self, text = std::move(text)] {
      --self->pendingPosts;
      self->fail(text);
      self->maybeDelete();
    });
  };
  // Checked before any handle is opened, so this path has nothing to close.
  if (access(path.c_str(), X_OK) != 0) {
    failSoon("the web view helper " + path.string() + " is missing");
    return;
  }
  uv_pipe_init(loop.uv(), &channel, 0);
  channel.data = this;
  channelOpen = true;

  // The number 3 is the index of the channel in the stdio array below; the two have to change
  // together.
  std::vector<std::string> args = {path.string(), "--channel-fd", "3"};
  if (host->options_.headless) args.push_back("--headless");
  if (host->options_.allowScripts) args.push_back("--allow-scripts");
  if (!host->options_.loopbackOnly) args.push_back("--any-network");
  // argv points into the strings of args, so args must be complete before this loop and stay alive
  // until uv_spawn returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  uv_stdio_container_t stdio[4];
  stdio[0].flags = UV_IGNORE;
  // The helper's own output goes where the launcher's errors go.
  stdio[1].flags = UV_INHERIT_FD;
  stdio[1].data.fd = 2;
  stdio[2].flags = UV_INHERIT_FD;
  stdio[2].data.fd = 2;
  // Both directions are requested, as commands and events share this one channel.
  stdio[3].flags = static_cast<uv_stdio_flags>(UV_CREATE_PIPE | UV_READABLE_PIPE | UV_WRITABLE_PIPE);
  stdio[3].data.stream = reinterpret_cast<uv_stream_t*>(&channel);

  uv_process_options_t po{};
  po.file = argv[0];
  po.args = argv.data();
  po.stdio = stdio;
  po.stdio_count = 4;
  po.exit_cb = [](uv_process_t* p, int64_t status, int signal) {
    auto* self = static_cast<Helper*>(p->data);
    self->exited = true;
    // A sink may drop its engine while it is told of the failure. The helper survives that,
    // because processOpen stays true until the close callback below.
    if (!self->closing)
      self->fail(signal ? "the web view helper was killed by signal " + std::to_string(signal)
                        : "the web view helper ended with status " + std::to_string(status));
    self->closeChannel();
    uv_close(reinterpret_cast<uv_handle_t*>(p), [](uv_handle_t* h) {
      auto* helper = static_cast<Helper*>(h->data);
      helper->processOpen = false;
      helper->maybeDelete();
    });
  };
  process.data = this;
  int rc = uv_spawn(loop.uv(), &process, &po);
  // Set even if the spawn failed: the handle still has to be closed, and the Helper must stay
  // until that is done.
  processOpen = true;
  if (rc != 0) {
    exited = true;
    uv_close(reinterpret_cast<uv_handle_t*>(&process), [](uv_handle_t* h) {
      auto* helper = static_cast<Helper*>(h->data);
      helper->processOpen = false;
      helper->maybeDelete();
    });
    closeChannel();
    failSoon("cannot start the web view helper " + path.string() + ": " + uv_strerror(rc));
    return;
  }
  logLine("started the web view helper (pid " + std::to_string(process.pid) + ")");
  uv_read_start(
      reinterpret_cast<uv_stream_t*>(&channel),
      [](uv_handle_t* h, size_t, uv_buf_t* buf) {
        auto* self = static_cast<Helper*>(h->data);
        // One buffer serves all reads, since onData passes its content to the reader before the
        // next read begins.
        buf->base = self->readBuffer.data();
        buf->len = self->readBuffer.size();
      },
      [](uv_stream_t* s, ssize_t n, const uv_buf_t* buf) {
        auto* self = static_cast<Helper*>(s->data);
        // A count of zero means nothing to read for now and is ignored; a negative one means the
        // end of the stream or an error.
        if (n > 0) {
          self->onData(buf->base, static_cast<std::size_t>(n));
        } else if (n < 0) {
          self->closeChannel();
          // A helper that ends closes its channel just before the exit
          // notice comes, which says more; one that stays after closing it
          // is of no use.
          if (!self->closing && !self->exited && !self->eofTimer) {
            self->eofTimer = self->loop.scheduleTimer(kEofGraceMs, [self] {
              self->eofTimer = 0;
              if (self->exited) return;
              self->fail("the web view helper closed its channel");
              self->kill(SIGKILL);
            });
          }
        }
      });
  std::int64_t timeout = host->options_.startTimeoutMs;
  // Stops a helper that runs but never says it is ready. The Ready event cancels this timer.
  startTimer = loop.scheduleTimer(timeout, [this, timeout] {
    startTimer = 0;
    if (ready || closing) return;
    fail("the web view helper did not start within " + std::to_string(timeout) + " ms");
    kill(SIGKILL);
  });
}

void HelperWebViewHost::Helper::send(const Protocol::Command& command) {
  if (!channelOpen || exited) return;
  auto* w = new WriteRequest;
  w->text = Protocol::encode(command);
  uv_buf_t buf = uv_buf_init(w->text.data(), static_cast<unsigned>(w->text.size()));
  w->req.data = w;
  // A failed write means the helper is going; its end is reported from the
  // exit notice.
  int rc = uv_write(&w->req, reinterpret_cast<uv_stream_t*>(&channel), &buf, 1,
                    [](uv_write_t* req, int) { delete static_cast<WriteRequest*>(req->data); });
  // libuv does not call the callback of a write it refused, so the request is deleted here.
  if (rc != 0) delete w;
}

// Sends nothing until the view has been placed once. With a scale of 1.5 and the window at x 200,
// a viewport at x 10 with width 101 gives x 15 + 200 = 215 and width 152 (151.5 rounded).
void HelperWebViewHost::Helper::sendPlacement() {
  if (!placed || !host) return;
  Protocol::Command c;
  c.kind = Protocol::Command::Kind::Place;
  const auto& parent = host->parent_;
  // The viewport is in stage pixels; the window may show them scaled.
  c.x = static_cast<int>(std::lround(viewPort.x * parent.scale)) + parent.x;
  c.y = static_cast<int>(std::lround(viewPort.y * parent.scale)) + parent.y;
  c.width = std::max(0, static_cast<int>(std::lround(viewPort.width * parent.scale)));
  c.height = std::max(0, static_cast<int>(std::lround(viewPort.height * parent.scale)));
  // An area that rounds to nothing is sent as hidden, even if the view asked to be visible.
  c.visible = visible && c.width > 0 && c.height > 0;
  c.parent = parent.xid;
  send(c);
}

// A read may bring several lines or only part of one; the reader hands out whole lines and keeps
// the rest for the next read.
void HelperWebViewHost::Helper::onData(const char* data, std::size_t size) {
  reader.push(data, size);
  std::string line;
  while (reader.next(line)) handle(line);
  if (reader.overflowed() && !reported) {
    fail("the web view helper sent a line longer than " + std::to_string(Protocol::MAX_LINE) + " bytes");
    kill(SIGKILL);
  }
}

void HelperWebViewHost::Helper::handle(const std::string& line) {
  // After a reported failure the remaining lines are ignored, including those already read in the
  // same chunk.
  if (reported) return;
  std::string why;
  auto event = Protocol::parseEvent(line, &why);
  if (!event) {
    // The text may hold a page address with credentials in its query, so
    // only the reason is logged.
    logLine("refused a message of the web view helper: " + why);
    return;
  }
  using Kind = Protocol::HelperEvent::Kind;
  switch (event->kind) {
    case Kind::Ready:
      // A different protocol version ends the helper before ready is set, so it never counts as
      // started.
      if (event->protocol != Protocol::VERSION) {
        fail("the web view helper speaks protocol " + std::to_string(event->protocol) + ", not " +
             std::to_string(Protocol::VERSION));
        kill(SIGKILL);
        return;
      }
      ready = true;
      if (startTimer) loop.cancelTimer(startTimer);
      startTimer = 0;
      break;
    case Kind::LocationChanging:
      if (sink) sink->engineLocationChanging(event->url);
      break;
    case Kind::LocationChange:
      if (sink) sink->engineLocationChanged(event->url, event->canGoBack);
      break;
    case Kind::Complete:
      if (sink) sink->enginePageComplete(event->url, event->canGoBack);
      break;
    case Kind::LoadFailed:
      if (sink) sink->engineLoadFailed(event->url, event->text);
      break;
    case Kind::Key:
      // The sink is tested although it is not called: keys from a helper whose view has closed are
      // dropped.
      if (sink && host && host->keys_) host->keys_(keyCodeFor(event->key));
      break;
    case Kind::Fatal:
      fail("the web view helper failed: " + event->text);
      kill(SIGKILL);
      break;
  }
}

void HelperWebViewHost::Helper::fail(const std::string& text) {
  if (reported) return;
  // Set before the sink is called, so a failure raised during that call returns at once and the
  // sink hears of only one.
  reported = true;
  logLine(text);
  if (auto* s = sink) s->engineFailed(text);
}

void HelperWebViewHost::Helper::kill(int signum) {
  // Once the process has been reaped its pid may belong to another one, so no signal is sent after
  // the exit.
  if (processOpen && !exited) uv_process_kill(&process, signum);
}

void HelperWebViewHost::Helper::closeByEngine() {
  // Cleared before anything else, so that no later event reaches a view that has gone.
  sink = nullptr;
  if (exited || !processOpen) {
    maybeDelete();
    return;
  }
  if (closing) return;
  closing = true;
  Protocol::Command c;
  c.kind = Protocol::Command::Kind::Close;
  send(c);
  std::int64_t timeout = host ? host->options_.closeTimeoutMs : 0;
  // Ends a helper that ignores the close command. If it exits in time, the destructor cancels the
  // timer.
  killTimer = loop.scheduleTimer(timeout, [this] {
    killTimer = 0;
    kill(SIGKILL);
  });
}

void HelperWebViewHost::Helper::closeChannel() {
  // Several paths lead here, such as the end of the stream followed by the exit notice. Closing a
  // libuv handle twice is an error, and channelOpen alone does not show that a close is already
  // under way.
  if (!channelOpen || uv_is_closing(reinterpret_cast<uv_handle_t*>(&channel))) return;
  uv_close(reinterpret_cast<uv_handle_t*>(&channel), [](uv_handle_t* h) {
    auto* helper = static_cast<Helper*>(h->data);
    helper->channelOpen = false;
    helper->maybeDelete();
  });
}

// Called wherever one of the holders lets go; the last of them frees the object and takes it out
// of the host's set.
void HelperWebViewHost::Helper::maybeDelete() {
  if (processOpen || channelOpen || engine || pendingPosts > 0) return;
  if (host) host->helpers_.erase(this);
  delete this;
}

void HelperWebViewHost::Helper::endForHost() {
  // The host goes first: the helper is asked to close, then made to, and
  // reaped here so no process outlives the runtime.
  host = nullptr;
  sink = nullptr;
  closing = true;
  if (processOpen && !exited) {
    Protocol::Command c;
    c.kind = Protocol::Command::Kind::Close;
    send(c);
    // Copied because the process handle is closed before the child is waited for.
    pid_t pid = process.pid;
    uv_process_kill(&process, SIGTERM);
    exited = true;
    uv_close(reinterpret_cast<uv_handle_t*>(&process), [](uv_handle_t* h) {
      auto* helper = static_cast<Helper*>(h->data);
      helper->processOpen = false;
      helper->maybeDelete();
    });
    // libuv stops watching a closed process handle, so the child is reaped
    // here, with a bound.
    for (int i = 0; i < 300; ++i) {
      int status = 0;
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid || r < 0) break;
      if (i == 200) ::kill(pid, SIGKILL);
      usleep(10000);
    }
  }
  closeChannel();
  if (engine) {
    // The engine belongs to the caller and may live on, so it is told to drop its pointer.
    static_cast<HelperEngine*>(engine)->forget();
    engine = nullptr;
  }
  // If handles are still closing, the object stays until their callbacks run, so the loop has to
  // outlive the host and turn again.
  maybeDelete();
}

HelperWebViewHost::HelperWebViewHost(UvLoop& loop, Options options) : loop_(loop), options_(std::move(options)) {
  // Writes to a helper that just died must fail with EPIPE, not end the
  // launcher; libuv writes to the socket without MSG_NOSIGNAL.
  struct sigaction current {};
  // Only the default disposition is replaced; a handler the program has set itself stays.
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
}

HelperWebViewHost::~HelperWebViewHost() {
  auto helpers = helpers_;
  helpers_.clear();
  for (auto* h : helpers) h->endForHost();
  // The previous host is put back only if this one is still current, so that a host installed
  // later is not displaced.
  if (installed_ && WebViewHost::currentOrNull() == this) WebViewHost::install(previous_);
}

std::unique_ptr<HelperWebViewHost> HelperWebViewHost::installOn(UvLoop& loop, Options options) {
  auto host = std::make_unique<HelperWebViewHost>(loop, std::move(options));
  // Remembered before installing, because afterwards the current host is this one.
  host->previous_ = WebViewHost::currentOrNull();
  host->installed_ = true;
  WebViewHost::install(host.get());
  return host;
}

// The environment variable wins, then the folder of the running executable, so /opt/app/launcher
// leads to /opt/app/vornzone-webview. If the link cannot be read, the current folder is used.
std::filesystem::path HelperWebViewHost::defaultHelperPath() {
  if (const char* v = std::getenv("VORN_WEBVIEW_HELPER"); v && *v) return v;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(".") : self.parent_path()) / "vornzone-webview";
}

// The engine is returned even when the helper could not be started; the sink learns of that on a
// later loop turn. The sink has to stay valid as long as the engine does.
std::unique_ptr<WebViewEngine> HelperWebViewHost::open(WebViewEngineSink& sink) {
  auto* helper = new Helper(this, &sink);
  helpers_.insert(helper);
  auto engine = std::make_unique<HelperEngine>(helper);
  helper->start();
  return engine;
}

void HelperWebViewHost::setParentWindow(const ParentWindow& parent) {
  // An unchanged parent sends nothing, so repeated move notices cost no messages.
  if (parent == parent_) return;
  parent_ = parent;
  for (auto* h : helpers_) h->sendPlacement();
}

std::size_t HelperWebViewHost::runningHelpers() const {
  std::size_t n = 0;
  // A helper that was asked to close still counts until its process has ended.
  for (auto* h : helpers_) n += h->processOpen && !h->exited ? 1 : 0;
  return n;
}

}  // namespace vorn::platform::desktop
