#pragma once
// Why requests failed, for a tool that must say so without --verbose: a
// transport installed over the real one that passes every transfer through
// and remembers the last failure as a short sentence ("couldn't connect to
// 127.0.0.1:8080", "the server answered with HTTP status 404").

#include <memory>
#include <string>

#include "platform/net/HttpTransport.h"

namespace vorn::tool {

class TransferFailures final : public platform::HttpTransport {
 public:
  // Installs itself over the transport installed now; the destructor puts
  // that one back.
  TransferFailures();
  ~TransferFailures() override;
  TransferFailures(const TransferFailures&) = delete;
  TransferFailures& operator=(const TransferFailures&) = delete;

  std::unique_ptr<platform::HttpTransfer> start(const platform::URLRequest& request,
                                                platform::HttpTransferSink& sink) override;

  // The last failure, or empty when none failed.
  const std::string& last() const { return last_; }

  // A transfer's error text as a sentence: the reason the transport gave,
  // the address's host and port for a refused connection.
  static std::string reason(const std::string& url, const std::string& errorText, int code);

 private:
  class Watch;
  class Watched;
  platform::HttpTransport* inner_;
  std::string last_;
};

}  // namespace vorn::tool
