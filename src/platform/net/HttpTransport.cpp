/*
 * Holds the pointer to the one installed transport, routes each request either to local files or
 * to that transport, and words the error texts that transports report. The error builders pass the
 * address through displayUrl() first, so credentials stay out of them.
 */
#include "platform/net/HttpTransport.h"

#include <stdexcept>

#include "platform/net/LocalFileTransfer.h"

namespace vorn::platform {

namespace {
// Not owned: nothing here deletes it, so whoever installs a transport must keep it alive while
// requests may start.
HttpTransport* g_transport = nullptr;

std::string withDetail(std::string text, std::string_view detail) {
  if (!detail.empty()) {
    text += " (";
    text += detail;
    text += ")";
  }
  return text;
}
}  // namespace

HttpTransport& HttpTransport::current() {
  if (!g_transport) throw std::logic_error("no HTTP transport installed");
  return *g_transport;
}

HttpTransport* HttpTransport::currentOrNull() { return g_transport; }

void HttpTransport::install(HttpTransport* transport) { g_transport = transport; }

std::unique_ptr<HttpTransfer> HttpTransport::startRequest(const URLRequest& request, HttpTransferSink& sink) {
  // Checked before current(), so file addresses load even with no transport installed, where
  // current() would throw.
  if (LocalFileTransfer::handles(request.url)) return LocalFileTransfer::start(request, sink);
  return current().start(request, sink);
}

std::string HttpTransport::displayUrl(std::string_view url) {
  // A password in an address must not reach a log through an error text.
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  auto hostStart = scheme + 3;
  auto hostEnd = url.find_first_of("/?#", hostStart);
  auto authority = url.substr(hostStart, hostEnd == std::string_view::npos ? std::string_view::npos : hostEnd - hostStart);
  auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, hostStart));
  out += url.substr(hostStart + at + 1);
  return out;
}

std::string HttpTransport::ioErrorText(std::string_view url, std::string_view detail) {
  return withDetail("Error #2032: Stream Error. URL: " + displayUrl(url), detail);
}

std::string HttpTransport::statusErrorText(std::string_view url, int status) {
  return ioErrorText(url, "HTTP status " + std::to_string(status));
}

std::string HttpTransport::securityErrorText(std::string_view url, std::string_view detail) {
  return withDetail("Error #2048: Security error. URL: " + displayUrl(url), detail);
}

}  // namespace vorn::platform
