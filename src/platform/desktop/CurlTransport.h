#pragma once
// HTTP on the desktop: libcurl's multi interface driven by the uv loop (its
// sockets on uv polls, its time-outs on a uv timer), so every transfer runs on
// the one event thread without a thread or a busy loop of its own.
//
// Redirects are followed (http and https only), certificates are verified
// against the system's CA bundle, and no header of our own is sent (curl's
// "Expect: 100-continue" on POST is suppressed too). A status of 400 and
// above is an I/O error carrying the status; a refused connection, a failed
// name lookup, a reset and a body shorter than its Content-Length are I/O
// errors with code 2032; TLS failures are security errors with code 2048.
// A transfer that sends and receives nothing for the idle time-out (120 s
// unless set) ends with an I/O error (code 2032, "the server sent nothing
// for N ms"): a stalled server never holds a request for ever. Keep it above
// the tar download's own inactivity time-out, so that a stalled archive
// ends by that one.
//
// Received bytes go straight to the sink's own memory (no block per read). A
// sink that refuses bytes pauses its transfer: curl keeps the one read it
// refused and stops reading the socket until the sink resumes it.
//
// Wiring: create it after the UvLoop and destroy it before:
//   desktop::UvLoop loop;
//   auto http = desktop::CurlTransport::installOn(loop);
//   ... loop.run();
//   http.reset();  // cancels what is still running, uninstalls
// It must not be destroyed from inside one of its own notices.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/net/HttpTransport.h"

namespace vorn::platform::desktop {

class UvLoop;

class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(UvLoop& loop);
  // Cancels every transfer still running (their sinks hear nothing more) and
  // puts back the transport that was installed before, if this one is.
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  // Creates a transport on loop and installs it.
  static std::unique_ptr<CurlTransport> installOn(UvLoop& loop);

  std::unique_ptr<HttpTransfer> start(const URLRequest& request, HttpTransferSink& sink) override;

  std::size_t activeTransfers() const;

  static constexpr std::int64_t DEFAULT_IDLE_TIMEOUT_MS = 120000;
  // For the transfers started from now on; 0 or less: none.
  void setIdleTimeout(std::int64_t ms);

  // The error class of a failed curl transfer (a CURLcode): TLS handshake and
  // certificate failures are security errors, everything else I/O.
  static HttpErrorKind errorKindFor(int curlCode);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  HttpTransport* previous_ = nullptr;
  bool installed_ = false;
};

}  // namespace vorn::platform::desktop
