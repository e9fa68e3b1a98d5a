/*
 * Plays a prepared answer to a sink as a sequence of timers on the current loop. start() records
 * the request, picks its answer and creates a Run, whose steps go from open() through piece() for
 * each chunk to end(), each step scheduling the next. The sink pointer in the Run is the shared
 * sign of life: release() clears it on the final notice or on a cancel, and the steps look at it
 * again after each call into the sink. The returned transfer owns the Run, while timers and
 * callbacks refer to it weakly.
 */
#include "platform/testing/ScriptedHttpTransport.h"

#include <algorithm>

#include "platform/loop/Loop.h"

namespace vorn::platform::testing {

using Answer = ScriptedHttpTransport::Answer;

Answer Answer::ok(std::string body) { return pieces({std::move(body)}); }

Answer Answer::pieces(std::vector<std::string> chunks, std::int64_t delayMs) {
  Answer a;
  a.chunks = std::move(chunks);
  a.chunkDelayMs = delayMs;
  return a;
}

Answer Answer::withStatus(int status, std::string body) {
  Answer a = ok(std::move(body));
  a.status = status;
  return a;
}

// End::Never alone would still open and send its pieces; neverOpens is what makes open() return
// before the first notice.
Answer Answer::never() {
  Answer a;
  a.end = End::Never;
  a.neverOpens = true;
  return a;
}

Answer Answer::cutShort(std::string body, std::int64_t declaredLength) {
  Answer a = ok(std::move(body));
  a.contentLength = declaredLength;
  a.end = End::CutShort;
  return a;
}

Answer Answer::ioError(std::string detail, int code) {
  Answer a;
  a.end = End::IoError;
  a.errorText = std::move(detail);
  a.errorCode = code;
  return a;
}

Answer Answer::securityError(std::string detail, int code) {
  Answer a;
  a.end = End::SecurityError;
  a.errorText = std::move(detail);
  a.errorCode = code;
  return a;
}

// One exchange: a chain of one-shot timers, one step at a time, so that a
// cancel only has to drop the timer that is pending.
struct ScriptedHttpTransport::Run : std::enable_shared_from_this<Run> {
  std::string url;
  Answer answer;
  // Null once the run has ended or was cancelled. A sink may cancel from inside a notice, so it
  // has to be checked again after each one.
  HttpTransferSink* sink = nullptr;
  Loop* loop = nullptr;
  // 0 stands for no pending timer.
  Loop::TimerId timer = 0;
  std::size_t next = 0;  // the next piece
  std::int64_t sent = 0;
  bool waiting = false;  // the sink refused piece `next`; resume() offers it again
  // Shared with the transport, so a run that outlives the transport can still lower the count.
  std::shared_ptr<std::size_t> active;

  // The timer holds the run weakly, so destroying the transfer is not delayed by a pending step.
  // The id is cleared before the step runs, because the step may store the id of its own
  // successor.
  void schedule(std::int64_t delay, void (Run::*step)()) {
    std::weak_ptr<Run> weak = shared_from_this();
    timer = loop->scheduleTimer(delay, [weak, step] {
      if (auto self = weak.lock()) {
        self->timer = 0;
        if (self->sink) ((*self).*step)();
      }
    });
  }

  void begin() { schedule(answer.openDelayMs, &Run::open); }

  // The order of the checks decides which setting wins: an error end beats the status, and a
  // status of 400 or more beats neverOpens. Such a status ends in transferError without headers or
  // pieces, so the body given to withStatus(404, ...) is not delivered.
  void open() {
    if (answer.end == Answer::End::IoError || answer.end == Answer::End::SecurityError) {
      bool security = answer.end == Answer::End::SecurityError;
      int code = answer.errorCode ? answer.errorCode : security ? SECURITY_ERROR_ID : STREAM_ERROR_ID;
      std::string text = security ? securityErrorText(url, answer.errorText) : ioErrorText(url, answer.errorText);
      finish([&](HttpTransferSink& s) { s.transferError(security ? HttpErrorKind::Security : HttpErrorKind::IO, text, code); });
      return;
    }
    if (answer.status >= 400) {
      std::string text = statusErrorText(url, answer.status);
      int status = answer.status;
      finish([&](HttpTransferSink& s) { s.transferError(HttpErrorKind::IO, text, status); });
      return;
    }
    if (answer.neverOpens) return;
    std::int64_t length = answer.contentLength;
    // Pieces "abc" and "de" with no declared length are announced as 5 bytes; -1 is passed on as
    // it stands.
    if (length == -2) {
      length = 0;
      for (const auto& c : answer.chunks) length += static_cast<std::int64_t>(c.size());
    }
    // Keeps the run alive through the notices, since the sink may destroy the transfer, and with
    // it the last owner, while handling one.
    auto self = shared_from_this();
    loop->invoke([&] { sink->transferHeaders(answer.status, length); });
    if (!sink) return;
    loop->invoke([&] { sink->transferOpen(answer.status, length); });
    if (!sink) return;
    nextStep();
  }

  void nextStep() {
    if (next < answer.chunks.size()) {
      // Pieces beyond the end of delays use the common delay: with delays {10} and chunkDelayMs 5,
      // the first piece waits 10 ms and the second 5 ms.
      std::int64_t delay = next < answer.delays.size() ? answer.delays[next] : answer.chunkDelayMs;
      schedule(delay, &Run::piece);
    } else if (answer.end != Answer::End::Never) {
      // With End::Never no timer is set after the last piece, so the run stays active until it is
      // cancelled.
      schedule(answer.endDelayMs, &Run::end);
    }
  }

  void piece() {
    const std::string& c = answer.chunks[next];
    auto self = shared_from_this();
    if (!c.empty()) {
      bool taken = false;
      loop->invoke([&] { taken = sink->receive(reinterpret_cast<const std::uint8_t*>(c.data()), c.size()); });
      if (!sink) return;
      // next is not moved on a refusal, so resume() offers the same piece again in full. Nothing
      // is scheduled meanwhile, which holds back the later pieces and the end.
      if (!taken) {
        waiting = true;
        return;
      }
    }
    ++next;
    sent += static_cast<std::int64_t>(c.size());
    if (!c.empty()) loop->invoke([&] { sink->transferData(c.size()); });
    if (!sink) return;
    nextStep();
  }

  void resume() {
    if (!waiting || !sink) return;
    // Cleared before scheduling, so a second resume() ahead of the timer does not offer the piece
    // twice.
    waiting = false;
    schedule(0, &Run::piece);
  }

  void end() {
    if (answer.end == Answer::End::CutShort) {
      // A declared length of 100 with 40 bytes sent reports 60 missing; a declared length below
      // what was sent reports 0.
      std::int64_t missing = std::max<std::int64_t>(0, answer.contentLength - sent);
      std::string text =
          ioErrorText(url, "transfer closed with " + std::to_string(missing) + " bytes remaining to read");
      finish([&](HttpTransferSink& s) { s.transferError(HttpErrorKind::IO, text, STREAM_ERROR_ID); });
      return;
    }
    finish([](HttpTransferSink& s) { s.transferComplete(); });
  }

  // Releases the run before giving the notice, so the active count is already lowered when the
  // sink hears of the end, and a cancel made from within the notice does nothing.
  template <class F>
  void finish(F&& notice) {
    auto self = shared_from_this();
    HttpTransferSink* s = release();
    if (s) loop->invoke([&] { notice(*s); });
  }

  // Ends the run: no notice after this one.
  HttpTransferSink* release() {
    // The exchange makes a repeated release harmless: only the call that still finds a sink lowers
    // the active count.
    HttpTransferSink* s = std::exchange(sink, nullptr);
    if (s && *active) --*active;
    if (timer) {
      loop->cancelTimer(timer);
      timer = 0;
    }
    return s;
  }
};

namespace {
// The handle given to the caller. Destroying it cancels the exchange, so the sink hears nothing
// further once the handle is gone.
class ScriptedTransfer final : public HttpTransfer {
 public:
  // Holds the run alive; its pending timers only hold it weakly.
  ScriptedTransfer(std::shared_ptr<void> run, std::function<void()> cancelFn, std::function<void()> resumeFn)
      : run_(std::move(run)), cancel_(std::move(cancelFn)), resume_(std::move(resumeFn)) {}
  ~ScriptedTransfer() override { cancel(); }
  void cancel() override {
    resume_ = nullptr;
    // cancel_ is emptied before it is called, so the destructor's cancel after an explicit one has
    // no effect.
    if (cancel_) std::exchange(cancel_, nullptr)();
  }
  void resume() override {
    if (resume_) resume_();
  }

 private:
  std::shared_ptr<void> run_;
  std::function<void()> cancel_;
  std::function<void()> resume_;
};
}  // namespace

// The current transport is read in the initialiser list, before install() replaces it.
ScriptedHttpTransport::ScriptedHttpTransport() : previous_(HttpTransport::currentOrNull()) { install(this); }

ScriptedHttpTransport::~ScriptedHttpTransport() {
  // Restores the earlier transport only while this one is still installed, so a transport
  // installed later is not displaced.
  if (currentOrNull() == this) install(previous_);
}

void ScriptedHttpTransport::on(const std::string& url, Answer answer) { exact_[url] = std::move(answer); }

void ScriptedHttpTransport::once(const std::string& url, Answer answer) { queued_[url].push_back(std::move(answer)); }

void ScriptedHttpTransport::onPrefix(const std::string& prefix, Answer answer) { prefixes_[prefix] = std::move(answer); }

std::vector<std::string> ScriptedHttpTransport::urls() const {
  std::vector<std::string> out;
  out.reserve(requests_.size());
  for (const auto& r : requests_) out.push_back(r.url);
  return out;
}

std::size_t ScriptedHttpTransport::count(const std::string& url) const {
  return static_cast<std::size_t>(
      std::count_if(requests_.begin(), requests_.end(), [&](const URLRequest& r) { return r.url == url; }));
}

std::size_t ScriptedHttpTransport::activeTransfers() const { return *active_; }

// Sources are tried in the order handler, queued, exact, prefix, fallback. A queued answer is used
// up by its request; the others are copied and serve again.
Answer ScriptedHttpTransport::answerFor(const URLRequest& request) {
  if (handler_)
    if (auto a = handler_(request)) return std::move(*a);
  if (auto q = queued_.find(request.url); q != queued_.end() && !q->second.empty()) {
    Answer a = std::move(q->second.front());
    q->second.erase(q->second.begin());
    return a;
  }
  if (auto e = exact_.find(request.url); e != exact_.end()) return e->second;
  const Answer* best = nullptr;
  std::size_t bestLength = 0;
  // With prefixes "a/" and "a/b/", the address "a/b/c" gets the answer of "a/b/", whatever the
  // order of registration.
  for (const auto& [prefix, a] : prefixes_)
    if (request.url.compare(0, prefix.size(), prefix) == 0 && (!best || prefix.size() > bestLength)) {
      best = &a;
      bestLength = prefix.size();
    }
  return best ? *best : fallback_;
}

// The first step is always put on a timer, even with an open delay of 0. The sink is kept by
// address, so it must stay valid until the exchange ends or the transfer is cancelled or
// destroyed.
std::unique_ptr<HttpTransfer> ScriptedHttpTransport::start(const URLRequest& request, HttpTransferSink& sink) {
  requests_.push_back(request);
  auto run = std::make_shared<Run>();
  run->url = request.url;
  run->answer = answerFor(request);
  run->sink = &sink;
  run->loop = &Loop::current();
  run->active = active_;
  ++*active_;
  run->begin();
  std::weak_ptr<Run> weak = run;
  return std::make_unique<ScriptedTransfer>(
      run,
      [weak] {
        if (auto r = weak.lock()) r->release();
      },
      [weak] {
        if (auto r = weak.lock()) r->resume();
      });
}

}  // namespace vorn::platform::testing
