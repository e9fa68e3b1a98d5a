#pragma once
// A deterministic HTTP transport for tests on the manual loop. Tests say how
// each address answers (status, body pieces, delays between them, no answer
// at all, a body cut short, an I/O or a security error) and read back every
// request that was made. Delays are timers on the installed loop, so a test
// moves through an exchange with advance(ms); with no delays advance(0) runs
// a whole exchange.
//
// A piece the sink refuses (it holds enough unread bytes) waits, and so do
// the pieces after it, until the transfer is resumed; it then comes on a
// timer of 0 ms, followed by the rest at their delays.
//
// An address without an answer gets a 404. The transport installs itself
// while it lives and puts back the transport that was installed before.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpTransport.h"

namespace vorn::platform::testing {

class ScriptedHttpTransport final : public HttpTransport {
 public:
  struct Answer {
    enum class End { Complete, Never, CutShort, IoError, SecurityError };

    int status = 200;
    std::vector<std::string> chunks;   // one data notice each
    std::int64_t openDelayMs = 0;      // from the request to open (or to the error)
    std::int64_t chunkDelayMs = 0;     // before each piece, unless delays says otherwise
    std::vector<std::int64_t> delays;  // delays[i]: before piece i
    std::int64_t endDelayMs = 0;       // from the last piece to the end notice
    std::int64_t contentLength = -2;   // -2: the pieces' total; -1: unknown
    End end = End::Complete;
    bool neverOpens = false;           // with End::Never: not even the open notice
    std::string errorText;             // detail for IoError / SecurityError
    int errorCode = 0;                 // 0: the standard code of the kind

    static Answer ok(std::string body);
    static Answer pieces(std::vector<std::string> chunks, std::int64_t delayMs = 0);
    static Answer withStatus(int status, std::string body = {});
    // Nothing at all comes back: no open, no bytes, no end.
    static Answer never();
    // Opens with a declared length larger than the bytes sent, then fails the
    // way a connection closed early does.
    static Answer cutShort(std::string body, std::int64_t declaredLength);
    // Fails before anything arrives.
    static Answer ioError(std::string detail = "Couldn't connect to server", int code = 0);
    static Answer securityError(std::string detail = "SSL certificate problem", int code = 0);

    Answer& after(std::int64_t ms) {
      openDelayMs = ms;
      return *this;
    }
    Answer& every(std::int64_t ms) {
      chunkDelayMs = ms;
      return *this;
    }
    Answer& endingAfter(std::int64_t ms) {
      endDelayMs = ms;
      return *this;
    }
    Answer& stalling() {  // sends what it has, then never ends
      end = End::Never;
      return *this;
    }
    Answer& length(std::int64_t declared) {
      contentLength = declared;
      return *this;
    }
  };
  // Asked first for every request; an empty answer falls through to the
  // registered ones.
  using Handler = std::function<std::optional<Answer>(const URLRequest&)>;

  ScriptedHttpTransport();
  ~ScriptedHttpTransport() override;

  // Every request to exactly this address.
  void on(const std::string& url, Answer answer);
  // The next request to this address only; queued answers go first, in order.
  void once(const std::string& url, Answer answer);
  // Every request whose address starts with prefix (the longest prefix wins).
  void onPrefix(const std::string& prefix, Answer answer);
  void setHandler(Handler handler) { handler_ = std::move(handler); }
  void setFallback(Answer answer) { fallback_ = std::move(answer); }

  // Every request made, in order, with method, address and form fields.
  const std::vector<URLRequest>& requests() const { return requests_; }
  std::vector<std::string> urls() const;
  std::size_t count(const std::string& url) const;
  void clearRequests() { requests_.clear(); }
  // Transfers started and neither ended nor cancelled.
  std::size_t activeTransfers() const;

  std::unique_ptr<HttpTransfer> start(const URLRequest& request, HttpTransferSink& sink) override;

 private:
  struct Run;
  Answer answerFor(const URLRequest& request);

  HttpTransport* previous_ = nullptr;
  Handler handler_;
  std::map<std::string, std::vector<Answer>> queued_;
  std::map<std::string, Answer> exact_;
  std::map<std::string, Answer> prefixes_;
  Answer fallback_ = Answer::withStatus(404, "Not Found");
  std::vector<URLRequest> requests_;
  std::shared_ptr<std::size_t> active_ = std::make_shared<std::size_t>(0);
};

}  // namespace vorn::platform::testing
