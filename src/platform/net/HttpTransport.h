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
#include <vector>
#include <string_view>

#include "platform/net/URLRequest.h"

namespace vorn::platform {

enum class HttpErrorKind { IO, Security };

// Takes one transfer's bytes and notices. Bytes take one way: the transport
// hands each piece to receive() where it reads it (inside its own I/O, so a
// sink only keeps the bytes there), and tells about them afterwards with
// transferData() on the loop thread, where listeners run.
//
// Notices come in this order: open (once, when the response starts), data
// (any number of times), then either complete or error (once). They are
// never sent after the transfer was cancelled, never inside
// HttpTransport::start, always on the loop thread, outside the transport's
// I/O. A sink may cancel, resume or destroy its transfer (or start another)
// from inside any notice.
class HttpTransferSink {
 public:
  virtual ~HttpTransferSink() = default;
  // The status and declared length (-1: unknown) of a response whose body
  // follows, as soon as the transport has read the headers and before any
  // receive(). Like receive(), it may come from inside the transport's I/O
  // and must not dispatch; a sink may make room for the body here.
  virtual void transferHeaders(int status, std::int64_t contentLength) {
    (void)status;
    (void)contentLength;
  }
  // Body bytes as they are read. True: kept. False: the sink holds enough
  // unread bytes already; the transport keeps these, stops reading from the
  // peer, and offers them again after HttpTransfer::resume(). A sink that
  // holds no byte takes any piece. Must not dispatch, cancel or call back
  // into the transport.
  virtual bool receive(const std::uint8_t* data, std::size_t size) = 0;
  // The whole body at once, in a block the sink may take over (swapping its
  // own in) rather than copy: a transport that holds the whole body offers
  // it here first. False: not taken, and receive() gets the bytes. The same
  // rules as receive().
  virtual bool receiveWhole(std::vector<std::uint8_t>& body) {
    (void)body;
    return false;
  }

  virtual void transferOpen(int status, std::int64_t contentLength) = 0;  // contentLength -1: unknown
  // size bytes were received since the previous notice.
  virtual void transferData(std::size_t size) = 0;
  virtual void transferComplete() = 0;
  virtual void transferError(HttpErrorKind kind, const std::string& text, int code) = 0;
};

class HttpTransfer {
 public:
  virtual ~HttpTransfer() = default;  // destroying a transfer cancels it
  virtual void cancel() = 0;
  // The sink has room again after refusing bytes: the transport offers them
  // again and goes on reading, on a later turn of the loop, never inside
  // this call. Harmless when nothing was refused.
  virtual void resume() = 0;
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
