#pragma once
// Requests to the game server with JSON answers, in a queue: requests in turn
// go out one at a time in call order; a parallel ("asunc") request starts at
// the first check of the queue at which it stands at the head, without
// waiting for the request in turn before it. A check runs at every call and
// whenever a request finishes.
//
// Every failure (transport, security, an answer that is not JSON) reaches
// the caller only through the responder's status callback. An error raised
// by a callback never stops the queue; it is logged and the next request
// starts.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/events/EventDispatcher.h"
#include "signin/net/Request.h"

namespace vorn::signin {

class HTTPConnect : public platform::EventDispatcher {
 public:
  HTTPConnect();
  ~HTTPConnect() override;

  // commandName: the full address. data: an object whose members become the
  // form variables (absent: no variables, and the request is a GET whatever
  // the options say). param: {"method": "POST" by default, "asunc": false by
  // default}; a key that is present is used as it is.
  void call(const std::string& commandName, std::optional<Responder> responder = std::nullopt,
            std::optional<nlohmann::json> data = std::nullopt, const nlohmann::json& param = nlohmann::json::object());
  void checkQueue();

  const std::deque<std::shared_ptr<Request>>& queue() const { return _queue; }
  const std::shared_ptr<Request>& last() const { return _last; }
  // Requests started and not yet finished.
  std::size_t inFlight() const;

  // The text a form variable gets from a JSON value, as the runtime turns
  // values into text.
  static std::string variableText(const nlohmann::json& value);

 private:
  friend class Request;
  void finished(const std::shared_ptr<Request>& request);

  std::deque<std::shared_ptr<Request>> _queue;
  std::shared_ptr<Request> _last;
  // Started and not finished: kept here, so a dropped queue takes its loads
  // with it and no callback comes after.
  std::vector<std::shared_ptr<Request>> started_;
  platform::WeakFactory<HTTPConnect> weak_{this};
};

}  // namespace vorn::signin
