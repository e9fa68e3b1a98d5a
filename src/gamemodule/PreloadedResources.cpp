/*
 * Starts bundle loads through the shared manager and reports how many of them have ended. addName
 * files each load it starts twice: in _resources, whose size is the total, and in pending_, which
 * holds the listeners until loadEnded takes them out. The generation number ties a load to the
 * count it began in, so clearCount can empty the count while older loads run on.
 */
#include "gamemodule/PreloadedResources.h"

#include "core/Tracer.h"
#include "platform/bundles/BundleManager.h"
#include "platform/events/ErrorEvent.h"
#include "platform/events/ProgressEvent.h"
#include "resources/URLRewriter.h"

namespace vorn::gamemodule {

using platform::BundleLoad;
using platform::ErrorEvent;
using platform::Event;

PreloadedResources& PreloadedResources::instance() {
  // Never destroyed: bundle loads may still report while the process ends.
  static auto* resources = new PreloadedResources();
  return *resources;
}

void PreloadedResources::add(const std::string& name) { instance().addName(name); }

void PreloadedResources::clear() { instance().clearCount(); }

void PreloadedResources::resetForTesting() {
  auto& self = instance();
  self.clearCount();
  self.pending_.clear();
}

double PreloadedResources::progress() const {
  // Without this case an empty count would divide 0 by 0 and give NaN.
  if (_resources.empty()) return 1;
  return static_cast<double>(_loaded) / static_cast<double>(_resources.size());
}

void PreloadedResources::addName(const std::string& name) {
  const auto& rewriter = resources::URLRewriter::instance;
  if (rewriter && rewriter->downloaded(name)) {
    auto& manager = platform::BundleManager::instance();
    if (!manager.has(name)) {
      std::shared_ptr<BundleLoad> load = manager.load(name);
      BundleLoad* raw = load.get();
      // Copied into the handlers, so that loadEnded can compare it with the generation current
      // when the load ends.
      const std::uint64_t generation = generation_;
      platform::ListenerGroup listeners;
      listeners.listen(*load, Event::COMPLETE, [this, raw, generation](Event&) { loadEnded(raw, generation, nullptr); });
      for (const char* type : {ErrorEvent::IO_ERROR, ErrorEvent::SECURITY_ERROR})
        listeners.listen<ErrorEvent>(*load, type,
                                     [this, raw, generation](ErrorEvent& e) { loadEnded(raw, generation, &e); });
      // The pointer is copied here and moved away on the next line, so the two lines must keep
      // this order.
      pending_.emplace(raw, std::make_pair(load, std::move(listeners)));
      _resources.push_back(std::move(load));
    }
    manager.lock(name);
  }
  // Sent also when no load was started; the event then repeats the unchanged numbers.
  sendProgress();
}

void PreloadedResources::clearCount() {
  _resources.clear();
  _loaded = 0;
  ++generation_;
}

void PreloadedResources::loadEnded(BundleLoad* load, std::uint64_t generation, const ErrorEvent* error) {
  auto it = pending_.find(load);
  // The first end event removes the entry, so a second one for the same load stops here and is not
  // counted twice.
  if (it == pending_.end()) return;
  // The load stays alive until this handler is done with it.
  auto keep = std::move(it->second);
  pending_.erase(it);
  if (error) core::Tracer::add("PreloadedResources.loader_error", error->toString());
  if (generation != generation_) {
    core::Tracer::add("PreloadedResources: " + load->name() + " was started before the count was cleared; not counted");
    return;
  }
  ++_loaded;
  sendProgress();
}

void PreloadedResources::sendProgress() {
  platform::ProgressEvent e(platform::ProgressEvent::PROGRESS, static_cast<double>(_loaded),
                            static_cast<double>(_resources.size()));
  dispatchEvent(e);
}

}  // namespace vorn::gamemodule
