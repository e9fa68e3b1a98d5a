#include "platform/desktop/CurlTransport.h"

#include <curl/curl.h>
#include <uv.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/desktop/UvLoop.h"
#include "platform/values/Url.h"

namespace vorn::platform::desktop {

namespace {

// Large receive buffers make a loopback or LAN download a few big reads
// instead of thousands of small ones. Each read is copied into the sink's
// own (reused) memory; a paused transfer keeps one read back in curl.
constexpr long kReceiveBuffer = 256 * 1024;
constexpr long kMaxRedirects = 20;

std::once_flag g_curlInit;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

struct Job : std::enable_shared_from_this<Job> {
  CurlTransport::Impl* impl = nullptr;
  CURL* easy = nullptr;
  HttpTransferSink* sink = nullptr;  // null once ended or cancelled
  std::size_t received = 0;          // bytes the sink took, not reported yet
  std::string url;
  // The request's body, handed to curl piece by piece (postSent so far) and
  // let go of once the answer's body arrives: at tens of thousands of names
  // it is megabytes, and nothing sends it again after that.
  std::string postBody;
  std::size_t postSent = 0;
  bool postReleased = false;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  bool inMulti = false;
  bool headersDone = false;
  bool openSent = false;
  bool finished = false;
  bool queued = false;  // in the delivery list
  bool sawLocation = false;
  // Paused: curl holds the piece the sink refused. Resuming: the sink has
  // room again and curl is told on the next turn, outside any sink code.
  enum class Flow { Running, Paused, Resuming } flow = Flow::Running;
  std::uint64_t lastActivity = 0;  // the loop's time of the last byte either way
  curl_off_t uploaded = 0;
  int status = 0;
  std::int64_t length = -1;
  CURLcode result = CURLE_OK;

  ~Job() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }
};

struct PollContext {
  uv_poll_t poll;
  curl_socket_t fd;
  CurlTransport::Impl* impl;
};

}  // namespace

// curl's callbacks only record what happened (bytes handed to the sink to
// keep, the end of the headers); the sinks hear about it afterwards, in
// deliver(), outside any curl call. That is what lets a listener cancel a
// transfer, or start a new one, from inside its notice. A sink that refuses
// bytes pauses the transfer (curl keeps the piece and stops reading the
// socket, so the peer waits); resume() lets it go on from a later turn.
struct CurlTransport::Impl : std::enable_shared_from_this<CurlTransport::Impl> {
  UvLoop& loop;
  uv_loop_t* uv;
  CURLM* multi = nullptr;
  uv_timer_t* timer = nullptr;
  std::unordered_map<CURL*, std::shared_ptr<Job>> jobs;
  std::vector<std::shared_ptr<Job>> dirty;
  std::unordered_set<PollContext*> polls;
  bool delivering = false;
  bool referenced = true;
  // A server that takes the request and then sends nothing would otherwise
  // hold the transfer, and whoever waits on it, for ever: a transfer without
  // a byte in either direction for idleMs ends with an I/O error.
  std::int64_t idleMs = CurlTransport::DEFAULT_IDLE_TIMEOUT_MS;
  uv_timer_t* idleTimer = nullptr;

  explicit Impl(UvLoop& l) : loop(l), uv(l.uv()) {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::onTimerChange);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    timer = new uv_timer_t;
    uv_timer_init(uv, timer);
    timer->data = this;
    // Runs only while transfers do, and those keep the loop alive already.
    idleTimer = new uv_timer_t;
    uv_timer_init(uv, idleTimer);
    idleTimer->data = this;
    uv_unref(reinterpret_cast<uv_handle_t*>(idleTimer));
    updateRefs();
  }

  ~Impl() {
    for (auto& [easy, job] : jobs) {
      if (job->inMulti) curl_multi_remove_handle(multi, easy);
      job->inMulti = false;
      job->sink = nullptr;
    }
    jobs.clear();
    dirty.clear();
    // Cleanup may still tell us to drop sockets; the polls and the timer are
    // alive until after it.
    curl_multi_cleanup(multi);
    for (PollContext* ctx : polls) closePoll(ctx);
    polls.clear();
    uv_timer_stop(timer);
    uv_close(reinterpret_cast<uv_handle_t*>(timer), [](uv_handle_t* h) { delete reinterpret_cast<uv_timer_t*>(h); });
    uv_timer_stop(idleTimer);
    uv_close(reinterpret_cast<uv_handle_t*>(idleTimer), [](uv_handle_t* h) { delete reinterpret_cast<uv_timer_t*>(h); });
  }

  void watchIdleness() {
    if (idleMs <= 0 || uv_is_active(reinterpret_cast<uv_handle_t*>(idleTimer))) return;
    const auto period = static_cast<std::uint64_t>(std::clamp<std::int64_t>(idleMs / 10, 10, 1000));
    uv_timer_start(idleTimer, &Impl::onIdleCheck, period, period);
  }

  static void onIdleCheck(uv_timer_t* t) {
    auto* impl = static_cast<Impl*>(t->data);
    auto keep = impl->shared_from_this();
    const std::uint64_t now = uv_now(impl->uv);
    for (auto& [easy, job] : impl->jobs) {
      if (!job->inMulti || job->finished || impl->idleMs <= 0) continue;
      // A transfer its sink holds back is quiet by the sink's choice, not
      // the server's: its idle time counts again from the resume.
      if (job->flow != Job::Flow::Running) continue;
      if (now - job->lastActivity < static_cast<std::uint64_t>(impl->idleMs)) continue;
      curl_multi_remove_handle(impl->multi, easy);
      job->inMulti = false;
      job->finished = true;
      job->result = CURLE_OPERATION_TIMEDOUT;
      std::snprintf(job->errorBuffer, sizeof job->errorBuffer, "the server sent nothing for %lld ms",
                    static_cast<long long>(impl->idleMs));
      impl->markDirty(*job);
    }
    if (impl->jobs.empty() || impl->idleMs <= 0) uv_timer_stop(t);
    impl->deliver();
  }

  static int onProgress(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* job = static_cast<Job*>(userp);
    if (ulnow != job->uploaded) {
      job->uploaded = ulnow;
      job->lastActivity = uv_now(job->impl->uv);
    }
    return 0;
  }

  // Our handles keep the loop running only while a transfer is under way;
  // an idle connection in curl's cache must not keep run() from returning.
  void updateRefs() {
    bool want = !jobs.empty();
    if (want == referenced) return;
    referenced = want;
    auto apply = [want](void* h) {
      if (want)
        uv_ref(static_cast<uv_handle_t*>(h));
      else
        uv_unref(static_cast<uv_handle_t*>(h));
    };
    apply(timer);
    for (PollContext* ctx : polls) apply(&ctx->poll);
  }

  static void closePoll(PollContext* ctx) {
    uv_poll_stop(&ctx->poll);
    uv_close(reinterpret_cast<uv_handle_t*>(&ctx->poll),
             [](uv_handle_t* h) { delete static_cast<PollContext*>(h->data); });
  }

  static int onSocket(CURL*, curl_socket_t fd, int what, void* userp, void* socketp) {
    auto* impl = static_cast<Impl*>(userp);
    auto* ctx = static_cast<PollContext*>(socketp);
    if (what == CURL_POLL_REMOVE) {
      if (ctx) {
        impl->polls.erase(ctx);
        closePoll(ctx);
        curl_multi_assign(impl->multi, fd, nullptr);
      }
      return 0;
    }
    if (!ctx) {
      ctx = new PollContext{};
      ctx->fd = fd;
      ctx->impl = impl;
      if (uv_poll_init_socket(impl->uv, &ctx->poll, fd) != 0) {
        delete ctx;
        return -1;
      }
      ctx->poll.data = ctx;
      if (!impl->referenced) uv_unref(reinterpret_cast<uv_handle_t*>(&ctx->poll));
      impl->polls.insert(ctx);
      curl_multi_assign(impl->multi, fd, ctx);
    }
    int events = 0;
    if (what & CURL_POLL_IN) events |= UV_READABLE;
    if (what & CURL_POLL_OUT) events |= UV_WRITABLE;
    uv_poll_start(&ctx->poll, events, &Impl::onPoll);
    return 0;
  }

  static void onPoll(uv_poll_t* handle, int status, int events) {
    auto* ctx = static_cast<PollContext*>(handle->data);
    Impl* impl = ctx->impl;
    int flags = 0;
    if (status < 0) {
      flags = CURL_CSELECT_ERR;
    } else {
      if (events & UV_READABLE) flags |= CURL_CSELECT_IN;
      if (events & UV_WRITABLE) flags |= CURL_CSELECT_OUT;
    }
    int running = 0;
    curl_multi_socket_action(impl->multi, ctx->fd, flags, &running);
    impl->afterAction();
  }

  static int onTimerChange(CURLM*, long timeoutMs, void* userp) {
    auto* impl = static_cast<Impl*>(userp);
    if (timeoutMs < 0) {
      uv_timer_stop(impl->timer);
    } else {
      // A zero time-out runs on the next loop turn, never inside curl.
      uv_timer_start(impl->timer, &Impl::onTimeout, static_cast<std::uint64_t>(timeoutMs), 0);
    }
    return 0;
  }

  static void onTimeout(uv_timer_t* t) {
    auto* impl = static_cast<Impl*>(t->data);
    int running = 0;
    curl_multi_socket_action(impl->multi, CURL_SOCKET_TIMEOUT, 0, &running);
    impl->afterAction();
  }

  static std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* userp) {
    auto* job = static_cast<Job*>(userp);
    job->lastActivity = uv_now(job->impl->uv);
    std::size_t bytes = size * n;
    std::string_view line(data, bytes);
    if (line.substr(0, 5) == "HTTP/") {
      job->sawLocation = false;
    } else if (startsWithNoCase(line, "location:")) {
      auto value = line.substr(9);
      job->sawLocation = value.find_first_not_of(" \t\r\n") != std::string_view::npos;
    } else if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &code);
      // Interim answers (100 Continue) and redirects curl is about to follow
      // are not the response.
      if (code < 200) return bytes;
      if (code >= 300 && code < 400 && job->sawLocation) return bytes;
      job->impl->headersEnded(*job, code);
    }
    return bytes;
  }

  static std::size_t onRead(char* buffer, std::size_t size, std::size_t n, void* userp) {
    auto* job = static_cast<Job*>(userp);
    // Asked again after the body was let go of: no request is ever made
    // from the answer onwards, so this cannot be ours to send.
    if (job->postReleased) return CURL_READFUNC_ABORT;
    const std::size_t take = std::min(size * n, job->postBody.size() - job->postSent);
    std::memcpy(buffer, job->postBody.data() + job->postSent, take);
    job->postSent += take;
    return take;
  }

  // A redirect that keeps the method (307, 308) sends the body again.
  static int onSeek(void* userp, curl_off_t offset, int origin) {
    auto* job = static_cast<Job*>(userp);
    if (job->postReleased || origin != SEEK_SET || offset < 0 ||
        static_cast<std::uint64_t>(offset) > job->postBody.size())
      return CURL_SEEKFUNC_CANTSEEK;
    job->postSent = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
  }

  static std::size_t onWrite(char* data, std::size_t size, std::size_t n, void* userp) {
    auto* job = static_cast<Job*>(userp);
    job->lastActivity = uv_now(job->impl->uv);
    std::size_t bytes = size * n;
    if (!job->headersDone) {
      long code = 0;
      curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &code);
      job->impl->headersEnded(*job, code);
    }
    // The answer's body (curl passes on no redirect's): the request is
    // over once all of it went out.
    if (!job->postReleased && !job->postBody.empty() && job->postSent == job->postBody.size()) {
      std::string().swap(job->postBody);
      job->postSent = 0;
      job->postReleased = true;
    }
    if (job->status >= 400 || bytes == 0 || !job->sink) return bytes;
    if (job->flow != Job::Flow::Running) return CURL_WRITEFUNC_PAUSE;
    if (!job->sink->receive(reinterpret_cast<const std::uint8_t*>(data), bytes)) {
      job->flow = Job::Flow::Paused;
      job->impl->markDirty(*job);
      return CURL_WRITEFUNC_PAUSE;
    }
    job->received += bytes;
    job->impl->markDirty(*job);
    return bytes;
  }

  void headersEnded(Job& job, long code) {
    job.headersDone = true;
    job.status = static_cast<int>(code);
    curl_off_t length = -1;
    if (curl_easy_getinfo(job.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    job.length = length;
    if (job.sink && job.status < 400) job.sink->transferHeaders(job.status, length);
    markDirty(job);
  }

  void markDirty(Job& job) {
    if (job.queued) return;
    job.queued = true;
    dirty.push_back(job.shared_from_this());
  }

  void afterAction() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      CURLcode rc = msg->data.result;  // msg dies with remove_handle
      auto it = jobs.find(easy);
      if (it == jobs.end()) continue;
      auto job = it->second;
      curl_multi_remove_handle(multi, easy);
      job->inMulti = false;
      job->finished = true;
      job->result = rc;
      markDirty(*job);
    }
    deliver();
  }

  void deliver() {
    if (delivering) return;
    delivering = true;
    while (!dirty.empty()) {
      auto batch = std::move(dirty);
      dirty.clear();
      for (auto& job : batch) {
        job->queued = false;
        if (job->sink) deliverJob(job);
      }
    }
    delivering = false;
  }

  template <class F>
  void notify(HttpTransferSink* sink, F&& fn) {
    loop.invoke([&] { fn(*sink); });
  }

  void deliverJob(const std::shared_ptr<Job>& job) {
    if (job->headersDone && !job->openSent && job->status < 400) {
      job->openSent = true;
      notify(job->sink, [&](HttpTransferSink& s) { s.transferOpen(job->status, job->length); });
      if (!job->sink) return;
    }
    if (job->received) {
      std::size_t n = std::exchange(job->received, 0);
      notify(job->sink, [&](HttpTransferSink& s) { s.transferData(n); });
      if (!job->sink) return;
    }
    if (job->finished) finishJob(job);
  }

  void finishJob(const std::shared_ptr<Job>& job) {
    long code = job->status;
    if (job->easy) curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &code);
    bool ok = job->result == CURLE_OK && code < 400;
    if (ok && !job->openSent) {
      job->openSent = true;
      notify(job->sink, [&](HttpTransferSink& s) { s.transferOpen(static_cast<int>(code), job->length); });
      if (!job->sink) return;
    }
    jobs.erase(job->easy);
    updateRefs();
    HttpTransferSink* sink = std::exchange(job->sink, nullptr);
    if (ok) {
      notify(sink, [](HttpTransferSink& s) { s.transferComplete(); });
      return;
    }
    HttpErrorKind kind = HttpErrorKind::IO;
    std::string text;
    int errorCode = STREAM_ERROR_ID;
    if (job->result == CURLE_HTTP_RETURNED_ERROR || (job->result == CURLE_OK && code >= 400)) {
      text = statusErrorText(job->url, static_cast<int>(code));
      errorCode = static_cast<int>(code);
    } else {
      kind = errorKindFor(job->result);
      std::string detail = job->errorBuffer[0] ? job->errorBuffer : curl_easy_strerror(job->result);
      if (kind == HttpErrorKind::Security) {
        text = securityErrorText(job->url, detail);
        errorCode = SECURITY_ERROR_ID;
      } else {
        text = ioErrorText(job->url, detail);
      }
    }
    notify(sink, [&](HttpTransferSink& s) { s.transferError(kind, text, errorCode); });
  }

  void cancel(const std::shared_ptr<Job>& job) {
    if (!job->sink) return;
    job->sink = nullptr;
    if (job->inMulti) {
      curl_multi_remove_handle(multi, job->easy);
      job->inMulti = false;
    }
    jobs.erase(job->easy);
    updateRefs();
  }

  void resume(const std::shared_ptr<Job>& job) {
    if (!job->sink || job->flow != Job::Flow::Paused) return;
    job->flow = Job::Flow::Resuming;
    // Unpausing makes curl hand over the piece it kept at once, from inside
    // curl_easy_pause: never while the sink is in the middle of a read.
    std::weak_ptr<Impl> weak = weak_from_this();
    std::weak_ptr<Job> weakJob = job;
    loop.post([weak, weakJob] {
      auto self = weak.lock();
      auto j = weakJob.lock();
      if (!self || !j || !j->sink || !j->inMulti || j->flow != Job::Flow::Resuming) return;
      j->flow = Job::Flow::Running;
      j->lastActivity = uv_now(self->uv);
      curl_easy_pause(j->easy, CURLPAUSE_CONT);
      self->afterAction();
    });
  }

  // A transfer that could not even be set up still reports on a later turn.
  void failLater(const std::shared_ptr<Job>& job, CURLcode rc) {
    job->finished = true;
    job->result = rc;
    markDirty(*job);
    std::weak_ptr<Impl> weak = weak_from_this();
    loop.scheduleTimer(0, [weak] {
      if (auto self = weak.lock()) self->deliver();
    });
  }

  std::shared_ptr<Job> start(const URLRequest& request, HttpTransferSink& sink) {
    auto job = std::make_shared<Job>();
    job->impl = this;
    job->sink = &sink;
    job->url = request.url;
    job->easy = curl_easy_init();
    if (!job->easy) {
      failLater(job, CURLE_OUT_OF_MEMORY);
      return job;
    }
    CURL* e = job->easy;
    curl_easy_setopt(e, CURLOPT_URL, job->url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job->errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, job.get());
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Bytes of the request going out count as activity for the idle check.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, job.get());
    // Neither the first address nor a redirect may reach file:, ftp: and the
    // like: only the web.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (request.method == URLRequest::Method::Post) {
      job->postBody = formEncode(request.form);
      // "Expect:" with no value removes the header curl would add for
      // larger bodies; the request carries nothing we did not ask for.
      job->headers = curl_slist_append(nullptr, "Expect:");
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, job->headers);
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job->postBody.size()));
      curl_easy_setopt(e, CURLOPT_READFUNCTION, &Impl::onRead);
      curl_easy_setopt(e, CURLOPT_READDATA, job.get());
      curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Impl::onSeek);
      curl_easy_setopt(e, CURLOPT_SEEKDATA, job.get());
    }
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
      failLater(job, CURLE_FAILED_INIT);
      return job;
    }
    job->inMulti = true;
    uv_update_time(uv);
    job->lastActivity = uv_now(uv);
    jobs.emplace(e, job);
    updateRefs();
    watchIdleness();
    return job;
  }
};

namespace {

class CurlTransfer final : public HttpTransfer {
 public:
  CurlTransfer(std::weak_ptr<CurlTransport::Impl> impl, std::shared_ptr<Job> job)
      : impl_(std::move(impl)), job_(std::move(job)) {}
  ~CurlTransfer() override { cancel(); }
  void cancel() override {
    if (auto impl = impl_.lock()) impl->cancel(job_);
  }
  void resume() override {
    if (auto impl = impl_.lock()) impl->resume(job_);
  }

 private:
  std::weak_ptr<CurlTransport::Impl> impl_;
  std::shared_ptr<Job> job_;
};

}  // namespace

CurlTransport::CurlTransport(UvLoop& loop) : impl_(std::make_shared<Impl>(loop)) {}

CurlTransport::~CurlTransport() {
  if (installed_ && currentOrNull() == this) install(previous_);
  impl_.reset();
}

std::unique_ptr<CurlTransport> CurlTransport::installOn(UvLoop& loop) {
  auto transport = std::make_unique<CurlTransport>(loop);
  transport->previous_ = currentOrNull();
  transport->installed_ = true;
  install(transport.get());
  return transport;
}

std::unique_ptr<HttpTransfer> CurlTransport::start(const URLRequest& request, HttpTransferSink& sink) {
  return std::make_unique<CurlTransfer>(impl_, impl_->start(request, sink));
}

std::size_t CurlTransport::activeTransfers() const { return impl_->jobs.size(); }

void CurlTransport::setIdleTimeout(std::int64_t ms) {
  impl_->idleMs = std::max<std::int64_t>(ms, 0);
  if (impl_->idleMs == 0) uv_timer_stop(impl_->idleTimer);
}

HttpErrorKind CurlTransport::errorKindFor(int curlCode) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return HttpErrorKind::Security;
    default:
      return HttpErrorKind::IO;
  }
}

}  // namespace vorn::platform::desktop
