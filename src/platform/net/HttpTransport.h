#pragma once
// The backend side of HTTP. URLLoader and URLStream turn a request into a
// transfer through the installed transport (libcurl on the desktop, a
// scripted one in tests) and receive its notices on the loop thread.
//
// Error classes: a status of 400 and above, a refused connection, a failed
// name lookup, a reset or a body cut short are I/O errors; a TLS failure
// (certificate, handshake) is a security error. Redirects are followed;
// certificates are verified.
//
// Codes: an error status carries the status itself (404, 500...); every
// other I/O error carries STREAM_ERROR_ID (2032, the runtime's "Stream
// Error"); a security error carries SECURITY_ERROR_ID (2048). The texts are
// built by the helpers below so that every transport words them alike.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/URLRequest.h"

namespace vorn::platform {

enum class HttpErrorKind { IO, Security };

// Receives one transfer's notices, in this order: open (once, when the
// response starts), data (any number of times), then either complete or
// error (once). Never called after the transfer was cancelled, never inside
// HttpTransport::start, always on the loop thread. A sink may cancel or
// destroy its transfer (or start another) from inside any notice.
class HttpTransferSink {
 public:
  virtual ~HttpTransferSink() = default;
  virtual void transferOpen(int status, std::int64_t contentLength) = 0;  // contentLength -1: unknown
  virtual void transferData(const std::uint8_t* data, std::size_t size) = 0;
  // The same notice with the bytes handed over as a whole block; sinks that
  // keep the bytes (URLStream) take the block instead of copying it.
  virtual void transferChunk(std::vector<std::uint8_t>&& chunk) { transferData(chunk.data(), chunk.size()); }
  // A sink that keeps the whole body (URLLoader) may name the buffer it goes
  // to; it is asked once, when the headers are in (contentLength as in
  // transferOpen), before any byte of the body, and may reserve room but
  // must not dispatch anything. A transport that uses it appends arriving
  // bytes straight to it where it receives them and reports them with
  // transferAppended(size) in place of transferData. Transports may ignore
  // it; the buffer stays valid until the transfer ends or is cancelled.
  virtual std::vector<std::uint8_t>* bodyBuffer(std::int64_t contentLength) {
    (void)contentLength;
    return nullptr;
  }
  virtual void transferAppended(std::size_t size) { (void)size; }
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
  static constexpr int STREAM_ERROR_ID = 2032;
  static constexpr int SECURITY_ERROR_ID = 2048;

  virtual ~HttpTransport() = default;
  // The installed transport; throws std::logic_error when there is none.
  static HttpTransport& current();
  static HttpTransport* currentOrNull();
  static void install(HttpTransport* transport);

  virtual std::unique_ptr<HttpTransfer> start(const URLRequest& request, HttpTransferSink& sink) = 0;

  // What URLLoader and URLStream call: "app-storage:/" and "app:/" addresses
  // are read from files, everything else goes to the installed transport.
  static std::unique_ptr<HttpTransfer> startRequest(const URLRequest& request, HttpTransferSink& sink);

  // "Error #2032: Stream Error. URL: <url>" plus " (<detail>)" when given.
  static std::string ioErrorText(std::string_view url, std::string_view detail = {});
  // The I/O error text for an error status: detail "HTTP status <status>".
  static std::string statusErrorText(std::string_view url, int status);
  // "Error #2048: Security error. URL: <url>" plus " (<detail>)".
  static std::string securityErrorText(std::string_view url, std::string_view detail = {});
  // The address as error texts show it: without user name and password.
  static std::string displayUrl(std::string_view url);
};

}  // namespace vorn::platform
