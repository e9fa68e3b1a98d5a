/*
 * Repeats a text load until the subclass accepts the text or four attempts are spent, then
 * completes the command either way. run() enters load(), which asks nextUrl() for an address and
 * listens to a new loader. An accepted text leads to loaded(); failures meet in
 * loadingErrorHandler(), which calls load() again or ends with gaveUp().
 */
#include "startup/RetriedTextLoadCommand.h"

#include "platform/events/ErrorEvent.h"
#include "platform/log/DebugConsole.h"
#include "platform/net/URLLoader.h"
#include "core/Tracer.h"

namespace vorn::startup {

RetriedTextLoadCommand::RetriedTextLoadCommand(std::shared_ptr<core::PreloadContext> context, std::string className)
    : core::AbstractPreloadContextCommand(std::move(context)), _className(std::move(className)) {}

RetriedTextLoadCommand::~RetriedTextLoadCommand() {
  stopListening();
  if (_loader) _loader->close();
}

void RetriedTextLoadCommand::run() { load(); }

void RetriedTextLoadCommand::load() {
  // Counted before the address is asked for, so an attempt without one is used up too and the
  // calls between load() and loadingErrorHandler() come to an end.
  ++_attempts;
  if (_loader) _spentLoaders.push_back(std::move(_loader));
  std::string whyNot;
  auto url = nextUrl(whyNot);
  if (!url) {
    loadingErrorHandler(whyNot);
    return;
  }
  _loader = std::make_shared<platform::URLLoader>();
  _loader->dataFormat = platform::URLLoader::DataFormat::Text;
  _loaderListeners.listen(*_loader, platform::Event::COMPLETE, [this](platform::Event&) { loadCompleteHandler(); });
  auto onError = [this](platform::Event& e) { loadingErrorHandler(e.toString()); };
  _loaderListeners.listen(*_loader, platform::ErrorEvent::IO_ERROR, onError);
  _loaderListeners.listen(*_loader, platform::ErrorEvent::SECURITY_ERROR, onError);
  try {
    _loader->load(platform::URLRequest(*url));
  } catch (const std::exception& e) {
    loadingErrorHandler(std::string("the load of ") + *url + " did not start: " + e.what());
  }
}

void RetriedTextLoadCommand::loadCompleteHandler() {
  core::Tracer::add(_className + ".loadCompleteHandler(event)");
  try {
    // Only accept() is inside the try: an exception from loaded() does not start another attempt.
    accept(_loader->text());
  } catch (const std::exception& e) {
    loadingErrorHandler(e.what());
    return;
  }
  stopListening();
  loaded();
  completeWithContext();
}

void RetriedTextLoadCommand::loadingErrorHandler(const std::string& description) {
  // Dropped first, so the same loader cannot report a second failure and use up another attempt.
  stopListening();
  if (ended()) return;
  // Failures 1 to 3 load again; the fourth gives up.
  if (_attempts >= MAX_ATTEMPTS) {
    core::Tracer::add(_className + ".loadingErrorHandler:" + description);
    gaveUp();
    completeWithContext();
    return;
  }
  platform::DebugConsole::write(_className + ": attempt " + std::to_string(_attempts) + " of " +
                                std::to_string(MAX_ATTEMPTS) + " failed: " + description);
  load();
}

void RetriedTextLoadCommand::stopListening() {
  _loaderListeners.reset();
}

}  // namespace vorn::startup
