/*
 * Carries one HTTP request from start() to its outcome, reports that to the responder and then to
 * the queue. A loader's completion leads to completeHandler(), an error or an undecodable answer
 * to failed(), and both paths close with finish(). Each handler first takes a reference to its own
 * request, because a callback may drop the queue that owns it.
 */
#include "signin/net/Request.h"

#include "core/Tracer.h"
#include "platform/events/ErrorEvent.h"
#include "platform/log/DebugConsole.h"
#include "platform/loop/Loop.h"
#include "platform/net/URLLoader.h"
#include "platform/values/Json.h"
#include "signin/net/HTTPConnect.h"

namespace vorn::signin {

namespace {

// Variables that are credentials: the failure line shows that they were
// sent, never what they were.
bool isCredential(const std::string& name) { return name == "auser" || name == "asess"; }

// Invalid UTF-8 is replaced, since dump() would otherwise throw while a failure is being reported.
std::string variablesText(const platform::URLRequest& request) {
  nlohmann::ordered_json vars = nlohmann::ordered_json::object();
  for (const auto& [name, value] : request.form) vars[name] = isCredential(name) ? std::string("***") : value;
  return vars.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Request::Request(platform::URLRequest request, std::optional<Responder> responder, bool asunc, HTTPConnect* connect,
                 platform::WeakRef<HTTPConnect> connectAlive)
    : request(std::move(request)),
      responder(std::move(responder)),
      asunc(asunc),
      connect(connect),
      connectAlive_(std::move(connectAlive)) {}

Request::~Request() {
  // Listeners go before the loader is closed, so closing cannot call back into a request being
  // destroyed.
  loaderListeners_.reset();
  if (loader_) loader_->close();
}

void Request::start() {
  loader_ = std::make_shared<platform::URLLoader>();
  loader_->dataFormat = platform::URLLoader::DataFormat::Text;
  loaderListeners_.listen(*loader_, platform::Event::COMPLETE, [this](platform::Event&) { completeHandler(); });
  loaderListeners_.listen(*loader_, platform::ErrorEvent::IO_ERROR, [this](platform::Event&) { failed(); });
  loaderListeners_.listen(*loader_, platform::ErrorEvent::SECURITY_ERROR, [this](platform::Event&) { failed(); });
  try {
    loader_->load(request);
  } catch (const std::exception& e) {
    core::Tracer::add("HTTPConnect: the request to " + request.url + " did not start:", e.what());
    // Reported on a later turn, like every other outcome of a load.
    platform::Loop::current().post([self = weak_from_this()] {
      // The weak reference lets a request destroyed before this turn stay gone, and the end test
      // prevents a second report.
      if (auto r = self.lock(); r && !r->end) r->failed();
    });
  }
}

void Request::completeHandler() {
  auto keep = shared_from_this();
  loaderListeners_.reset();
  nlohmann::json answer;
  try {
    answer = platform::parseJson(loader_->text());
  } catch (const platform::JsonError&) {
    // failed() does the finishing here; the return keeps finish() from running twice.
    failed();
    return;
  }
  if (responder && responder->result) {
    // An exception must not skip finish(): an in-turn request would never be marked as ended, and
    // those behind it would wait forever.
    try {
      responder->result(answer);
    } catch (const std::exception& e) {
      core::Tracer::add("HTTPConnect: the answer's handler of " + request.url + " failed:", e.what());
    }
  }
  finish();
}

void Request::failed() {
  auto keep = shared_from_this();
  loaderListeners_.reset();
  platform::DebugConsole::write("[ERROR-CALL]" + request.url + " " + variablesText(request));
  if (responder && responder->status) {
    try {
      responder->status();
    } catch (const std::exception& e) {
      core::Tracer::add("HTTPConnect: the failure's handler of " + request.url + " failed:", e.what());
    }
  }
  finish();
}

void Request::finish() {
  // Set before the queue is told, because checkQueue() starts the next in-turn request only once
  // the last one has ended.
  end = true;
  if (connectAlive_) connect->finished(shared_from_this());
}

}  // namespace vorn::signin
