#pragma once
// The level list of the resource update: the file for the level given
// ("rewriterMobile_4.js" up to 4, "_19" for 5 to 18, "_99" from 19), at the
// server path with "?version=" and the context's version, fetched through
// StaticURLLoader (gzip variant first). The same address as last time
// takes the stored list without a request.
//
// Completes with the context as its result once URLRewriter::instance has
// the list. Fails without a message when the answer is not a JSON object,
// and with "LoadAndParseLevelRewriterCommand " and the error text when the
// file cannot be loaded; a security failure counts as a load failure. The
// resource update treats failure like completion.

#include <cstdint>
#include <memory>
#include <string>

#include "core/AbstractPreloadContextCommand.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/ListenerGroup.h"

namespace vorn::platform {
class ErrorEvent;
}

namespace vorn::resources {

class StaticURLLoader;

class LoadAndParseLevelRewriterCommand : public core::AbstractPreloadContextCommand {
 public:
  static std::shared_ptr<LoadAndParseLevelRewriterCommand> create(std::shared_ptr<core::PreloadContext> context,
                                                                  std::uint32_t level = 0);

  std::uint32_t level() const { return level_; }
  // The list's address for the context as it is now.
  std::string url() const;

 protected:
  LoadAndParseLevelRewriterCommand(std::shared_ptr<core::PreloadContext> context, std::uint32_t level);
  void run() override;

 private:
  void loadCompleteHandler();
  void loadingErrorHandler(const platform::ErrorEvent& event);
  void dropLoader();

  std::uint32_t level_ = 0;
  std::string url_;
  std::unique_ptr<StaticURLLoader> loader_;
  // The loader's completion and errors, dropped together.
  platform::ListenerGroup loaderListeners_;
};

}  // namespace vorn::resources
