#pragma once
// One request of an HTTPConnect queue: the HTTP request, the callbacks that
// receive its outcome, whether it may overtake the requests in turn, and
// whether it has finished. Started once, never cancelled; when it finishes
// it asks its queue to start whatever can start next.

#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/events/ListenerGroup.h"
#include "platform/events/WeakFactory.h"
#include "platform/net/URLRequest.h"

namespace vorn::platform {
class URLLoader;
}

namespace vorn::signin {

class HTTPConnect;

// The two optional callbacks of a call: result with the decoded answer,
// status (no arguments) when the request failed.
struct Responder {
  std::function<void(const nlohmann::json&)> result;
  std::function<void()> status;
};

class Request : public std::enable_shared_from_this<Request> {
 public:
  Request(platform::URLRequest request, std::optional<Responder> responder, bool asunc, HTTPConnect* connect,
          platform::WeakRef<HTTPConnect> connectAlive);
  ~Request();

  platform::URLRequest request;
  std::optional<Responder> responder;
  bool asunc = false;
  HTTPConnect* connect = nullptr;
  bool end = false;

  void start();

 private:
  void completeHandler();
  void failed();
  void finish();

  // The owner may drop the queue from inside a callback.
  platform::WeakRef<HTTPConnect> connectAlive_;
  std::shared_ptr<platform::URLLoader> loader_;
  platform::ListenerGroup loaderListeners_;
};

}  // namespace vorn::signin
