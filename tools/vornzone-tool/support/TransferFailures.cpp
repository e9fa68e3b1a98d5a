/*
 * Wraps the installed HTTP transport so that a failed transfer leaves a readable sentence behind,
 * while the requester still gets its notices unchanged. Each start builds a Watched handle that
 * owns both the inner transfer and the Watch placed between that transfer and the caller's sink.
 * On an error the Watch stores the result of reason() in the shared last_ and then forwards the
 * notice. A later success does not clear last_, and a later failure overwrites it.
 */
#include "support/TransferFailures.h"

#include <stdexcept>

#include "platform/values/Url.h"

namespace vorn::tool {

using platform::HttpErrorKind;
using platform::HttpTransferSink;

// Passes every notice on to the request's own sink, noting an error first:
// the sink may end the transfer, and this object with it, inside the notice.
class TransferFailures::Watch final : public HttpTransferSink {
 public:
  Watch(TransferFailures& owner, std::string url, HttpTransferSink& sink)
      : owner_(owner), url_(std::move(url)), sink_(sink) {}
  void transferOpen(int status, std::int64_t contentLength) override { sink_.transferOpen(status, contentLength); }
  void transferData(const std::uint8_t* data, std::size_t size) override { sink_.transferData(data, size); }
  void transferChunk(std::vector<std::uint8_t>&& chunk) override { sink_.transferChunk(std::move(chunk)); }
  std::vector<std::uint8_t>* bodyBuffer(std::int64_t contentLength) override { return sink_.bodyBuffer(contentLength); }
  void transferAppended(std::size_t size) override { sink_.transferAppended(size); }
  void transferComplete() override { sink_.transferComplete(); }
  void transferError(HttpErrorKind kind, const std::string& text, int code) override {
    owner_.last_ = TransferFailures::reason(url_, text, code);
    sink_.transferError(kind, text, code);
  }

 private:
  TransferFailures& owner_;
  std::string url_;
  HttpTransferSink& sink_;
};

// The inner transfer goes before the watch it reports to.
class TransferFailures::Watched final : public platform::HttpTransfer {
 public:
  Watched(std::unique_ptr<Watch> watch, TransferFailures& owner) : watch_(std::move(watch)), owner_(owner) {}
  ~Watched() override { transfer_.reset(); }
  void start(const platform::URLRequest& request) { transfer_ = owner_.inner_->start(request, *watch_); }
  void cancel() override {
    // transfer_ is null until the inner start returns, so a cancel before then does nothing.
    if (transfer_) transfer_->cancel();
  }

 private:
  std::unique_ptr<Watch> watch_;
  TransferFailures& owner_;
  std::unique_ptr<platform::HttpTransfer> transfer_;
};

TransferFailures::TransferFailures() : inner_(platform::HttpTransport::currentOrNull()) {
  // Throwing before install leaves the current transport setting as it was.
  if (!inner_) throw std::logic_error("TransferFailures needs a transport installed first");
  platform::HttpTransport::install(this);
}

TransferFailures::~TransferFailures() {
  // Restores inner_ only while this object is still the current one, so a transport installed
  // later is not displaced. inner_ is not owned and must outlive this object.
  if (platform::HttpTransport::currentOrNull() == this) platform::HttpTransport::install(inner_);
}

std::unique_ptr<platform::HttpTransfer> TransferFailures::start(const platform::URLRequest& request,
                                                                HttpTransferSink& sink) {
  auto watched = std::make_unique<Watched>(std::make_unique<Watch>(*this, request.url, sink), *this);
  watched->start(request);
  return watched;
}

std::string TransferFailures::reason(const std::string& url, const std::string& errorText, int code) {
  // A status from 400 to 599 settles the answer, and errorText is then ignored.
  if (code >= 400 && code < 600) return "the server answered with HTTP status " + std::to_string(code);
  // The transports put their own words in parentheses at the end.
  std::string detail;
  // For "Error (abc)", open is 5 and the size 11, so 3 characters from index 7 give "abc". Without
  // such an ending detail stays empty.
  if (auto open = errorText.rfind(" ("); open != std::string::npos && errorText.back() == ')')
    detail = errorText.substr(open + 2, errorText.size() - open - 3);
  std::string where;
  try {
    const auto u = platform::Url::parse(url);
    where = u.host + (u.port ? ":" + std::to_string(*u.port) : "");
  } catch (const std::exception&) {
    where = platform::HttpTransport::displayUrl(url);
  }
  // The wording tests run before the code test, so a security error whose detail says "timed out"
  // is reported as a timeout.
  if (detail.find("Couldn't connect") != std::string::npos || detail.find("Connection refused") != std::string::npos)
    return "couldn't connect to " + where;
  if (detail.find("Could not resolve") != std::string::npos) return "couldn't find the host " + where;
  if (detail.find("timed out") != std::string::npos || detail.find("Timeout") != std::string::npos)
    return "the connection to " + where + " timed out";
  if (code == platform::HttpTransport::SECURITY_ERROR_ID)
    return "the secure connection to " + where + " failed" + (detail.empty() ? "" : ": " + detail);
  // An unrecognised detail is returned alone, without the host.
  return detail.empty() ? "the request to " + where + " failed" : detail;
}

}  // namespace vorn::tool
