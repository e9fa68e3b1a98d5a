#pragma once
// The start-up files are each loaded as text up to four times, one attempt
// right after the other, and the stage goes on whatever happens: after the
// last failed attempt the command completes with the context as it was. A
// text the subclass does not accept (accept() throws) counts as a failed
// attempt, like a load error or an address that cannot be built.
//
// Log lines: "<Class>.loadCompleteHandler(event)" on every arrival,
// "<Class>.loadingErrorHandler:" + the failure's description after the last
// attempt; each earlier failure goes to the debug console with its reason.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/events/EventDispatcher.h"
#include "platform/events/ListenerGroup.h"
#include "core/AbstractPreloadContextCommand.h"

namespace vorn::platform {
class URLLoader;
}

namespace vorn::startup {

class RetriedTextLoadCommand : public core::AbstractPreloadContextCommand {
 public:
  static constexpr int MAX_ATTEMPTS = 4;

  ~RetriedTextLoadCommand() override;

  int attempts() const { return _attempts; }

 protected:
  RetriedTextLoadCommand(std::shared_ptr<core::PreloadContext> context, std::string className);

  // The address of the next attempt; none, with the reason, when there is
  // nothing to load from.
  virtual std::optional<std::string> nextUrl(std::string& whyNot) = 0;
  // Takes the text into the context; throws when it is not acceptable, and
  // then leaves the context as it was.
  virtual void accept(const std::string& text) = 0;
  virtual void loaded() = 0;   // after accept()
  virtual void gaveUp() = 0;   // after the last failed attempt

  void run() final;

 private:
  void load();
  void loadCompleteHandler();
  void loadingErrorHandler(const std::string& description);
  void stopListening();

  std::string _className;
  int _attempts = 0;
  std::shared_ptr<platform::URLLoader> _loader;
  // Loaders of earlier attempts: one may still be dispatching the report
  // that started the attempt after it.
  std::vector<std::shared_ptr<platform::URLLoader>> _spentLoaders;
  // The loader's completion and errors, dropped together.
  platform::ListenerGroup _loaderListeners;
};

}  // namespace vorn::startup
