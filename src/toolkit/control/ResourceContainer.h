#pragma once
// A container that draws itself from resource bundles: when it joins a stage
// it asks itself which bundles it needs (getBundles), has them loaded, and
// then calls draw(); when it leaves, it calls clear(). invalidate() clears
// and draws again, loading whatever the bundle list now names. After each
// drawing it dispatches "draw".
//
// Bundles are named by their logical resource names and loaded through the
// resource-bundle manager the container was given (by default the one the
// launcher shares with the game module), which resolves names to addresses
// with its resolver and keeps what it loaded. A container whose bundles are
// all held draws at once when it joins; otherwise it draws when the last
// one arrives, provided it is still on a stage and nothing superseded that
// drawing (leaving, invalidate()). A bundle that fails leaves the container
// undrawn, with a log line, until it joins again or is invalidated.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/bundles/BundleManager.h"
#include "platform/display/Sprite.h"
#include "platform/events/ListenerGroup.h"

namespace vorn::toolkit {

class ResourceContainer : public platform::Sprite {
 public:
  explicit ResourceContainer(platform::BundleManager& bundles = platform::BundleManager::instance());
  ~ResourceContainer() override;

  platform::BundleManager& bundleManager() const { return bundles_; }

  bool drawn() const { return drawn_; }
  // Clears (when drawn) and, on a stage, draws again.
  void invalidate();

 protected:
  // The bundle query: names of the bundles draw() needs.
  virtual std::vector<std::string> getBundles() const { return {}; }
  // True when drawing took place. The base draws nothing and succeeds once
  // the bundles are loaded; overrides call it first and stop on false.
  virtual bool draw();
  // True when clearing took place (the container was drawn). Overrides undo
  // their own drawing and then return the base's result.
  virtual bool clear();

  // A displayable made from a loaded bundle (pictures: a Bitmap with fresh
  // pixels); null when the bundle is not held or is not a picture.
  virtual std::shared_ptr<platform::DisplayObject> getDisplayable(const std::string& name);
  // Takes a displayable back: detaches it and releases a picture's pixels.
  virtual void returnDisplayable(const std::shared_ptr<platform::DisplayObject>& displayable);

 private:
  struct Waiting {
    std::shared_ptr<platform::BundleLoad> load;
    platform::ListenerGroup listeners;
  };
  void requestDraw();
  void bundleArrived(const std::string& name, const std::string& error);
  void finishDraw();
  void leave();
  void forgetLoads();

  platform::BundleManager& bundles_;
  bool drawn_ = false;
  bool ready_ = false;
  bool failed_ = false;
  std::map<std::string, Waiting> waiting_;
  platform::ListenerGroup stageListeners_;
};

}  // namespace vorn::toolkit
