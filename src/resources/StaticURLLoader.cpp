/*
 * Runs one load at a time as a chain of inner loaders, with at most one alive. load() picks the
 * first, startLoader() wires its notices to the three handlers, and each handler drops it before
 * deciding what follows. An I/O error leads through the timer to plainAttempt(), while the other
 * outcomes end the load. loading_ stays true across the whole chain, including the wait between
 * attempts.
 */
#include "resources/StaticURLLoader.h"

#include "platform/events/ErrorEvent.h"
#include "platform/loop/Loop.h"
#include "platform/loop/TimerEvent.h"
#include "platform/values/Url.h"
#include "resources/CompressedURLLoader.h"

namespace vorn::resources {

namespace {

// The path part of an address kept as text: up to the query or fragment.
bool pathEndsWithGz(const std::string& url) {
  // With no query or fragment, find_first_of gives npos and the whole text is the path.
  // "a/b.js?f=x.gz" is cut to "a/b.js", so it does not count as gzip.
  const std::string_view path = std::string_view(url).substr(0, url.find_first_of("?#"));
  constexpr std::string_view gz = StaticURLLoader::GZ_SUFFIX;
  return path.size() >= gz.size() && path.substr(path.size() - gz.size()) == gz;
}

// A loader is often dropped from inside its own notice; the object itself
// goes on a later turn so the notice can finish on a live object.
void retire(std::unique_ptr<platform::URLLoader> loader) {
  if (!loader) return;
  loader->close();
  if (platform::Loop* loop = platform::Loop::currentOrNull()) {
    // A lambda holding a unique_ptr could not be copied; the shared_ptr keeps it copyable. Without
    // a loop the loader is destroyed on return.
    std::shared_ptr<platform::URLLoader> kept(std::move(loader));
    loop->post([kept] {});
  }
}

}  // namespace

StaticURLLoader::StaticURLLoader(const std::optional<std::string>& url) {
  retryHandle_ = retryTimer_.listen(platform::TimerEvent::TIMER, [this](platform::Event&) { plainAttempt(); });
  // Loading here starts before a caller can change maxUnpacked, so the default cap applies.
  if (url) load(*url);
}

StaticURLLoader::~StaticURLLoader() {
  retryTimer_.stop();
  dropLoader(false);
}

void StaticURLLoader::load(const std::string& url) {
  if (loading_)
    throw IllegalOperationError("StaticURLLoader.load(" + platform::HttpTransport::displayUrl(url) +
                                "): a load of " + platform::HttpTransport::displayUrl(url_) +
                                " is under way; close() it first");
  url_ = url;
  attemptsLeft_ = ATTEMPTS;
  loading_ = true;
  if (pathEndsWithGz(url)) {
    plainAttempt();
    return;
  }
  // completeHandler() reads this flag to choose between bytes and text.
  loaderUnpacks_ = true;
  auto unpacking = std::make_unique<CompressedURLLoader>();
  unpacking->maxUnpacked = maxUnpacked;
  startLoader(std::move(unpacking), platform::insertBeforeQuery(url, GZ_SUFFIX));
}

void StaticURLLoader::close() {
  retryTimer_.reset();
  dropLoader(true);
  loading_ = false;
  data.clear();
}

void StaticURLLoader::startLoader(std::unique_ptr<platform::URLLoader> loader, const std::string& url) {
  dropLoader(false);
  loader_ = std::move(loader);
  platform::URLLoader& l = *loader_;
  loaderListeners_.listen(l, platform::Event::COMPLETE, [this](platform::Event&) { completeHandler(); });
  loaderListeners_.listen<platform::ErrorEvent>(l,
      platform::ErrorEvent::IO_ERROR, [this](platform::ErrorEvent& e) { ioErrorHandler(e.text, e.errorID); });
  loaderListeners_.listen<platform::ErrorEvent>(l,
      platform::ErrorEvent::SECURITY_ERROR,
      [this](platform::ErrorEvent& e) { securityErrorHandler(e.text, e.errorID); });
  // Comes last, so the listeners are in place before any notice can be raised.
  l.load(platform::URLRequest(url));
}

void StaticURLLoader::plainAttempt() {
  --attemptsLeft_;
  loaderUnpacks_ = false;
  auto loader = std::make_unique<platform::URLLoader>();
  loader->dataFormat = platform::URLLoader::DataFormat::Text;
  startLoader(std::move(loader), url_);
}

void StaticURLLoader::dropLoader(bool clearData) {
  loaderListeners_.reset();
  if (loader_ && clearData) loader_->clearData();
  retire(std::move(loader_));
}

void StaticURLLoader::completeHandler() {
  // The unpacked variant is bytes; the plain answer is text (a byte order
  // mark left out), as the callers read it.
  std::string taken = loaderUnpacks_ ? loader_->bytes().toString() : loader_->text();
  dropLoader(true);
  data = std::move(taken);
  // Cleared before the dispatch so that a listener may call load() again from its handler.
  loading_ = false;
  platform::Event done(platform::Event::COMPLETE);
  dispatchEvent(done);
}

void StaticURLLoader::ioErrorHandler(const std::string& text, int code) {
  dropLoader(false);
  // The gzip try does not count: its failure sees 3 here, and the plain failures see 2, 1 and 0,
  // the last of which is reported.
  if (attemptsLeft_ > 0) {
    retryTimer_.reset();
    retryTimer_.start();
    return;
  }
  loading_ = false;
  platform::ErrorEvent error(platform::ErrorEvent::IO_ERROR, text, code);
  dispatchEvent(error);
}

void StaticURLLoader::securityErrorHandler(const std::string& text, int code) {
  dropLoader(true);
  loading_ = false;
  platform::ErrorEvent error(platform::ErrorEvent::SECURITY_ERROR, text, code);
  dispatchEvent(error);
}

}  // namespace vorn::resources
