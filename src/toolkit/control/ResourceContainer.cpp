/*
 * Runs a stage-driven cycle of loading, drawing and clearing. Joining a stage leads to
 * requestDraw, which draws at once or fills waiting_ with the missing loads; bundleArrived empties
 * that map, and the last arrival calls finishDraw. Leaving or invalidating drops the waiting set,
 * so a superseded load triggers no drawing. ready_ says that the bundles are in and lets the base
 * draw() succeed, while drawn_ says that draw() returned true and a clear() is due.
 */
#include "toolkit/control/ResourceContainer.h"

#include <set>

#include "core/Tracer.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/events/ErrorEvent.h"
#include "platform/events/Event.h"

namespace vorn::toolkit {

ResourceContainer::ResourceContainer(platform::BundleManager& bundles) : bundles_(bundles) {
  // The notices reach every descendant too; only our own joining counts.
  stageListeners_.listen(*this, platform::Event::ADDED_TO_STAGE, [this](platform::Event& e) {
    if (e.target() == this) requestDraw();
  });
  stageListeners_.listen(*this, platform::Event::REMOVED_FROM_STAGE, [this](platform::Event& e) {
    if (e.target() == this) leave();
  });
}

ResourceContainer::~ResourceContainer() = default;

void ResourceContainer::invalidate() {
  forgetLoads();  // a drawing still waiting for its bundles is superseded
  if (drawn_) {
    // The flag falls only after clear(), because the base clear() returns drawn_ as its result.
    clear();
    drawn_ = false;
  }
  ready_ = false;
  if (stage()) requestDraw();
}

bool ResourceContainer::draw() { return ready_; }

bool ResourceContainer::clear() { return drawn_; }

void ResourceContainer::forgetLoads() { waiting_.clear(); }

void ResourceContainer::leave() {
  forgetLoads();
  if (drawn_) clear();
  drawn_ = false;
  ready_ = false;
}

void ResourceContainer::requestDraw() {
  if (drawn_) return;
  forgetLoads();
  failed_ = false;
  ready_ = false;
  std::vector<std::string> missing;
  {
    // A name listed twice is loaded once: a, b, a gives a and b.
    std::set<std::string> seen;
    for (const auto& name : getBundles())
      if (!bundles_.isLoaded(name) && seen.insert(name).second) missing.push_back(name);
  }
  if (missing.empty()) {
    finishDraw();
    return;
  }
  for (const auto& name : missing) waiting_[name].load = bundles_.load(name);
  // Listen only once every load is registered, so an outcome that arrives
  // early finds the whole set it belongs to.
  for (auto& [name, w] : waiting_) {
    const std::string& n = name;
    w.listeners.listen(*w.load, platform::Event::COMPLETE, [this, n](platform::Event&) { bundleArrived(n, {}); });
    auto failed = [this, n](platform::ErrorEvent& e) {
      // An empty error text means success to bundleArrived, so a failure without text is given
      // one.
      bundleArrived(n, e.text.empty() ? std::string("load failed") : e.text);
    };
    w.listeners.listen<platform::ErrorEvent>(*w.load, platform::ErrorEvent::IO_ERROR, failed);
    w.listeners.listen<platform::ErrorEvent>(*w.load, platform::ErrorEvent::SECURITY_ERROR, failed);
  }
}

void ResourceContainer::bundleArrived(const std::string& name, const std::string& error) {
  auto it = waiting_.find(name);
  if (it == waiting_.end()) return;
  // The load may be the one dispatching this notice: keep it past the erase.
  auto keep = it->second.load;
  waiting_.erase(it);
  if (!error.empty()) {
    failed_ = true;
    core::Tracer::add("ResourceContainer: bundle not loaded:", name, error);
  }
  // With a and b missing, the arrival of a only shrinks the set and that of b draws. If a failed,
  // failed_ is still set when b arrives and nothing is drawn.
  if (waiting_.empty() && !failed_ && stage()) finishDraw();
}

void ResourceContainer::finishDraw() {
  // Set before draw(), since the base draw() returns this flag. Likewise drawn_ is set before the
  // notice, so listeners already find drawn() true.
  ready_ = true;
  if (draw()) {
    drawn_ = true;
    dispatchEvent(platform::Event("draw"));
  }
}

std::shared_ptr<platform::DisplayObject> ResourceContainer::getDisplayable(const std::string& name) {
  auto bundle = bundles_.get(name);
  if (!bundle) return nullptr;
  try {
    // Decoded anew on each call, so the pixels belong to this one displayable and
    // returnDisplayable can dispose of them.
    return std::make_shared<platform::Bitmap>(platform::BitmapData::decode(bundle->bytes().span()));
  } catch (const std::exception& e) {
    core::Tracer::add("ResourceContainer: bundle is not a picture:", name, e.what());
    return nullptr;
  }
}

void ResourceContainer::returnDisplayable(const std::shared_ptr<platform::DisplayObject>& displayable) {
  if (!displayable) return;
  if (auto* p = displayable->parent()) p->removeChild(displayable);
  if (auto bitmap = std::dynamic_pointer_cast<platform::Bitmap>(displayable))
    if (bitmap->bitmapData()) bitmap->bitmapData()->dispose();
}

}  // namespace vorn::toolkit
