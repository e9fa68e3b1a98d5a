#pragma once
// A container that draws itself from resource bundles: when it joins a stage
// it asks itself which bundles it needs (getBundles), has them loaded, and
// then calls draw(); when it leaves, it calls clear(). invalidate() clears
// and draws again, loading whatever the bundle list now names. After each
// drawing it dispatches "draw".
//
// Bundles are named by their logical resource names. A resolver turns a name
// into an address and a loader fetches the bytes; both are seams, so the
// container does not depend on the resource map or on the bundle manager
// that provide them in the launcher. The defaults are process-wide
// (setDefaultResolver/setDefaultLoader); one container may be given its own.
// Without a resolver a name is its own address; without a loader nothing can
// be loaded and the container stays undrawn (with a log line).
//
// Loaded bundles are kept for the whole process, by address, and shared by
// every container, as the shared bundle manager keeps them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Sprite.h"

namespace vorn::toolkit {

class ResourceContainer : public platform::Sprite {
 public:
  using Resolver = std::function<std::string(const std::string& name)>;
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  // Called once, now or later: the bytes, or null and an error text.
  using Done = std::function<void(Bytes bytes, const std::string& error)>;
  using Loader = std::function<void(const std::string& url, Done done)>;

  ResourceContainer();
  ~ResourceContainer() override;

  static void setDefaultResolver(Resolver resolver);
  static void setDefaultLoader(Loader loader);
  void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }
  void setLoader(Loader loader) { loader_ = std::move(loader); }

  std::string resolve(const std::string& name) const;
  static bool isBundleLoaded(const std::string& url);

  bool drawn() const { return drawn_; }
  // Clears (when drawn) and, on a stage, draws again.
  void invalidate();

  // Tests only: forget every loaded bundle and the process-wide seams.
  static void resetForTesting();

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
  // pixels); null when the bundle is not loaded or cannot be decoded.
  virtual std::shared_ptr<platform::DisplayObject> getDisplayable(const std::string& name);
  // Takes a displayable back: detaches it and releases a picture's pixels.
  virtual void returnDisplayable(const std::shared_ptr<platform::DisplayObject>& displayable);

 private:
  struct Shared;
  static Shared& shared();
  void requestDraw();
  void bundleArrived(std::uint64_t generation, const std::string& url, const std::string& error);
  void finishDraw();
  void leave();

  Resolver resolver_;
  Loader loader_;
  bool drawn_ = false;
  bool ready_ = false;
  bool failed_ = false;
  std::size_t pending_ = 0;
  std::uint64_t generation_ = 0;
  platform::ListenerHandle added_;
  platform::ListenerHandle removed_;
};

}  // namespace vorn::toolkit
