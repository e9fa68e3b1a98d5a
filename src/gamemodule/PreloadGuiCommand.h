#pragma once
// Stage C's interface preload: every entry of the resource map marked for
// preloading goes to PreloadedResources::add (downloaded ones are loaded
// and locked), and the command completes once every load that was started
// has ended. Never fails: a bundle that fails to load is counted as loaded.
//
// A progress source: its progress is PreloadedResources' and it passes each
// "progress" event of PreloadedResources on as its own, so stage C's bar
// counts 1/3, 2/3, 3/3. Sends "start" when it starts.

#include <memory>

#include "core/AbstractPreloadContextCommand.h"
#include "core/ProgressSource.h"
#include "platform/events/ListenerGroup.h"

namespace vorn::gamemodule {

class PreloadGuiCommand : public core::AbstractPreloadContextCommand, public core::ProgressSource {
 public:
  static constexpr const char* START = "start";

  explicit PreloadGuiCommand(std::shared_ptr<core::PreloadContext> context);

  double progress() const override;
  platform::EventDispatcher& progressDispatcher() override { return *this; }

 protected:
  void run() override;

 private:
  void progressHandler(const platform::Event& e);
  void finish();

  platform::ListenerGroup listeners_;
};

}  // namespace vorn::gamemodule
