/*
 * Registers the resources marked for preloading with the shared PreloadedResources and completes
 * once its loaded count reaches its total. Progress events of that object are passed on as the
 * command's own.
 */
#include "gamemodule/PreloadGuiCommand.h"

#include "gamemodule/PreloadedResources.h"
#include "platform/events/ProgressEvent.h"
#include "platform/log/DebugConsole.h"
#include "resources/URLRewriter.h"

namespace vorn::gamemodule {

PreloadGuiCommand::PreloadGuiCommand(std::shared_ptr<core::PreloadContext> context)
    : AbstractPreloadContextCommand(std::move(context)) {}

// The counts belong to the shared object, so resources added by others weigh in here and in the
// test for the end.
double PreloadGuiCommand::progress() const { return PreloadedResources::instance().progress(); }

void PreloadGuiCommand::run() {
  dispatchEvent(platform::Event(START));
  // The global map goes first here, the context's only when there is none.
  auto rewriter = resources::URLRewriter::instance ? resources::URLRewriter::instance : context()->urlRewriter;
  if (rewriter) {
    // Keys are views into the map; add() may not outlive them, and does not.
    for (const auto& property : rewriter->list())
      if (property.pathInPreload) PreloadedResources::add(std::string(property.key));
  } else {
    platform::DebugConsole::write("PreloadGuiCommand: there is no resource map; nothing to preload");
  }
  auto& resources = PreloadedResources::instance();
  // With nothing left to load there may be no further progress event, and a command that only
  // listened would wait for ever.
  if (resources.total() == 0 || resources.loaded() >= resources.total()) {
    finish();
    return;
  }
  listeners_.listen(resources, platform::ProgressEvent::PROGRESS, [this](platform::Event& e) { progressHandler(e); });
}

void PreloadGuiCommand::progressHandler(const platform::Event& e) {
  // Keeps the command alive while listeners run, since one of them may release it before finish()
  // is reached.
  auto keep = shared_from_this();
  dispatchEvent(*e.clone());
  const auto& resources = PreloadedResources::instance();
  if (resources.loaded() >= resources.total()) finish();
}

void PreloadGuiCommand::finish() {
  // Stops listening before completion is announced, so progress caused by later additions cannot
  // complete the command a second time.
  listeners_.reset();
  completeWithContext();
}

}  // namespace vorn::gamemodule
