#pragma once
// The backend side of HTTP. URLLoader and URLStream turn a request into a
// transfer through the installed transport (libcurl on the desktop, a
// scripted one in tests) and receive its notices on the loop thread.
//
// Error classes: a status of 400 and above, a refused connection, a failed
// name lookup, a reset or a body cut short are I/O errors; a TLS failure
// (certificate, handshake) is a security error. Redirects are followed;
// certificates are verified.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/URLRequest.h"

namespace vorn::platform {

enum class HttpErrorKind { IO, Security };

// Receives one transfer's notices, in this order: open (once, when the
// response starts), data (any number of times), then either complete or
// error (once). Never called after the transfer was cancelled.
class HttpTransferSink {
 public:
  virtual ~HttpTransferSink() = default;
  virtual void transferOpen(int status, std::int64_t contentLength) = 0;  // contentLength -1: unknown
  virtual void transferData(const std::uint8_t* data, std::size_t size) = 0;
  virtual void transferComplete() = 0;
  virtual void transferError(HttpErrorKind kind, const std::string& text, int code) = 0;
};

class HttpTransfer {
 public:
  virtual ~HttpTransfer() = default;  // destroying a transfer cancels it
  virtual void cancel() = 0;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // The installed transport; throws std::logic_error when there is none.
  static HttpTransport& current();
  static HttpTransport* currentOrNull();
  static void install(HttpTransport* transport);

  virtual std::unique_ptr<HttpTransfer> start(const URLRequest& request, HttpTransferSink& sink) = 0;
};

}  // namespace vorn::platform
