/*
 * Turns each call into a Request, queues it and starts whatever may start. call() fills in the
 * default options, puts the variables into the query or the form and appends the request.
 * checkQueue() moves requests from _queue to started_, and a finishing Request comes back through
 * finished(), which removes it and checks the queue again.
 */
#include "signin/net/HTTPConnect.h"

#include <algorithm>
#include <cctype>

#include "platform/values/NumberFormat.h"
#include "platform/values/Url.h"

namespace vorn::signin {

namespace {

// The runtime's truth of an option value.
bool truthy(const nlohmann::json& v) {
  // A string is true unless empty, so the text "false" counts as true; so does an empty array or
  // object.
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return !v.get<std::string>().empty();
  return !v.is_null();
}

bool isGet(const nlohmann::json& method) {
  if (!method.is_string()) return false;
  std::string m = method.get<std::string>();
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::toupper(c); });
  return m == "GET";
}

}  // namespace

HTTPConnect::HTTPConnect() = default;
HTTPConnect::~HTTPConnect() = default;

std::string HTTPConnect::variableText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  // Integers are tested before the general number case, so large 64-bit values keep all their
  // digits instead of passing through a double.
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number()) return platform::formatNumber(value.get<double>());
  if (value.is_null()) return "null";
  if (value.is_array()) {
    std::string out;
    // Elements are joined without brackets, and nested arrays flatten: [1,[2,null]] gives
    // "1,2,null".
    for (std::size_t i = 0; i < value.size(); ++i) out += (i ? "," : "") + variableText(value[i]);
    return out;
  }
  return "[object Object]";
}

void HTTPConnect::call(const std::string& commandName, std::optional<Responder> responder,
                       std::optional<nlohmann::json> data, const nlohmann::json& param) {
  nlohmann::json options = param.is_object() ? param : nlohmann::json::object();
  if (!options.contains("method")) options["method"] = "POST";
  if (!options.contains("asunc")) options["asunc"] = false;

  platform::URLRequest request(commandName);
  if (data) {
    std::vector<std::pair<std::string, std::string>> vars;
    if (data->is_object())
      for (const auto& [name, value] : data->items()) vars.emplace_back(name, variableText(value));
    if (isGet(options["method"])) {
      // Variables of a GET travel in the query.
      if (!vars.empty())
        request.url += (request.url.find('?') == std::string::npos ? "?" : "&") + platform::formEncode(vars);
    } else {
      request.method = platform::URLRequest::Method::Post;
      request.form = std::move(vars);
    }
  }
  _queue.push_back(std::make_shared<Request>(std::move(request), std::move(responder), truthy(options["asunc"]), this,
                                             weak_.weak()));
  checkQueue();
}

void HTTPConnect::checkQueue() {
  // start() may lead to this queue being destroyed, so the loop tests this reference before it
  // touches a member again.
  auto alive = weak_.weak();
  while (!_queue.empty() && _queue.front()->asunc) {
    auto r = _queue.front();
    _queue.pop_front();
    started_.push_back(r);
    r->start();
    if (!alive) return;
  }
  // Only the head is looked at. With parallel A, in-turn B and parallel C queued and nothing
  // running, A and B start now, while C waits for the next check.
  if (!_queue.empty() && (!_last || _last->end)) {
    auto r = _queue.front();
    _queue.pop_front();
    _last = r;
    started_.push_back(r);
    r->start();
  }
}

std::size_t HTTPConnect::inFlight() const { return started_.size(); }

void HTTPConnect::finished(const std::shared_ptr<Request>& request) {
  auto keep = request;
  started_.erase(std::remove(started_.begin(), started_.end(), request), started_.end());
  checkQueue();
}

}  // namespace vorn::signin
