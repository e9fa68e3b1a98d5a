#pragma once
// The interface bundles the game needs at once, loaded through the shared
// resource-bundle manager and kept there: the launcher's stage C adds the
// bundles the map marks for preloading, the game adds its icon bundles
// ("userIconsAdded"). One process-wide instance counts the loads and is the
// progress source of stage C's bar.
//
// add(name) loads a bundle only when the current resource map reports it
// downloaded, and only when the manager does not hold it yet; either way it
// locks the bundle in the manager and sends "progress" (loaded, total). A
// finished load counts whether it succeeded or not (a failed one is logged
// and simply missing later), so a bad bundle never stops the preload.
//
// clear() starts a new count. Locks stay. A load still under way at clear()
// belongs to the count it was started in: when it ends it is logged but not
// counted, so a fresh count never runs ahead of its own loads (a stale
// completion would make "loaded == total" before the new loads are in).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ProgressSource.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/ListenerGroup.h"

namespace vorn::platform {
class BundleLoad;
class ErrorEvent;
}  // namespace vorn::platform

namespace vorn::gamemodule {

class PreloadedResources : public platform::EventDispatcher, public core::ProgressSource {
 public:
  static PreloadedResources& instance();

  static void add(const std::string& name);
  static void clear();

  // Loads started since the last clear, and how many of them have ended.
  std::size_t total() const { return _resources.size(); }
  std::size_t loaded() const { return _loaded; }
  // loaded / total, or 1 when nothing was started.
  double progress() const override;
  platform::EventDispatcher& progressDispatcher() override { return *this; }

  // Tests only: forgets the count and the loads under way.
  static void resetForTesting();

 private:
  PreloadedResources() = default;
  void addName(const std::string& name);
  void clearCount();
  void loadEnded(platform::BundleLoad* load, std::uint64_t generation, const platform::ErrorEvent* error);
  void sendProgress();

  std::size_t _loaded = 0;
  std::vector<std::shared_ptr<platform::BundleLoad>> _resources;
  // Bumped by clear(); a load remembers the count it belongs to.
  std::uint64_t generation_ = 0;
  // Listeners of the loads still under way, current count or not.
  std::map<platform::BundleLoad*, std::pair<std::shared_ptr<platform::BundleLoad>, platform::ListenerGroup>> pending_;
};

}  // namespace vorn::gamemodule
