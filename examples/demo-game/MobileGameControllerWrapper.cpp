/*
 * Passes the launcher's calls on to one GameScreen, which start() creates and this object then
 * owns. Until start() has run there is no screen, and the other operations do nothing.
 */
#include "MobileGameControllerWrapper.h"

#include "GameScreen.h"
#include "core/Tracer.h"
#include "platform/display/DisplayObjectContainer.h"

namespace vorn::demogame {

MobileGameControllerWrapper::MobileGameControllerWrapper() = default;

MobileGameControllerWrapper::~MobileGameControllerWrapper() {
  // Dropping screen_ alone would leave the container's child in place, so the screen is detached
  // first. One that has no parent is skipped.
  if (screen_ && screen_->parent()) screen_->parent()->removeChild(screen_);
}

void MobileGameControllerWrapper::start(std::shared_ptr<platform::DisplayObjectContainer> container,
                                        const nlohmann::json& authParams,
                                        std::shared_ptr<resources::URLRewriter> urlRewriter) {
  core::Tracer::add("DemoGame: start");
  if (screen_) return;  // started once per object
  if (!urlRewriter) core::Tracer::add("DemoGame: no resource map; the pictures are asked for by name as they are");
  // The screen gets only a weak reference back, since two owning references would keep both
  // objects alive for good.
  screen_ = std::make_shared<GameScreen>(weak_.weak(), authParams);
  if (container) container->addChild(screen_);
}

void MobileGameControllerWrapper::back() {
  if (screen_) screen_->back();
}

void MobileGameControllerWrapper::showExitDialog() {
  if (screen_) screen_->showExitDialog();
}

void MobileGameControllerWrapper::pauseActivity() {
  if (screen_) screen_->pause();
}

void MobileGameControllerWrapper::restoreActivity() {
  if (screen_) screen_->resume();
}

void MobileGameControllerWrapper::showSettings() {
  if (screen_) screen_->showSettings();
}

}  // namespace vorn::demogame
