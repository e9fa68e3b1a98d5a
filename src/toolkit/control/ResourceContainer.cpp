#include "toolkit/control/ResourceContainer.h"

#include <map>
#include <set>

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/events/Event.h"
#include "core/Tracer.h"

namespace vorn::toolkit {

struct ResourceContainer::Shared {
  struct Waiter {
    std::weak_ptr<platform::DisplayObject> container;
    std::uint64_t generation;
  };
  std::map<std::string, Bytes> loaded;
  std::map<std::string, std::vector<Waiter>> loading;
  Resolver resolver;
  Loader loader;
};

ResourceContainer::Shared& ResourceContainer::shared() {
  static Shared s;
  return s;
}

ResourceContainer::ResourceContainer() {
  added_ = listen(platform::Event::ADDED_TO_STAGE, [this](platform::Event& e) {
    if (e.target() == this) requestDraw();
  });
  removed_ = listen(platform::Event::REMOVED_FROM_STAGE, [this](platform::Event& e) {
    if (e.target() == this) leave();
  });
}

ResourceContainer::~ResourceContainer() = default;

void ResourceContainer::setDefaultResolver(Resolver resolver) { shared().resolver = std::move(resolver); }
void ResourceContainer::setDefaultLoader(Loader loader) { shared().loader = std::move(loader); }

void ResourceContainer::resetForTesting() {
  auto& s = shared();
  s.loaded.clear();
  s.loading.clear();
  s.resolver = nullptr;
  s.loader = nullptr;
}

std::string ResourceContainer::resolve(const std::string& name) const {
  const Resolver& r = resolver_ ? resolver_ : shared().resolver;
  return r ? r(name) : name;
}

bool ResourceContainer::isBundleLoaded(const std::string& url) { return shared().loaded.count(url) != 0; }

void ResourceContainer::invalidate() {
  if (drawn_) {
    clear();
    drawn_ = false;
  }
  ready_ = false;
  ++generation_;  // a drawing still waiting for its bundles is superseded
  if (stage()) requestDraw();
}

bool ResourceContainer::draw() { return ready_; }

bool ResourceContainer::clear() { return drawn_; }

void ResourceContainer::leave() {
  ++generation_;
  if (drawn_) clear();
  drawn_ = false;
  ready_ = false;
}

void ResourceContainer::requestDraw() {
  if (drawn_) return;
  std::uint64_t generation = ++generation_;
  failed_ = false;
  ready_ = false;
  std::vector<std::string> urls;
  {
    std::set<std::string> seen;
    for (const auto& name : getBundles()) {
      std::string url = resolve(name);
      if (!isBundleLoaded(url) && seen.insert(url).second) urls.push_back(url);
    }
  }
  pending_ = urls.size();
  if (pending_ == 0) {
    finishDraw();
    return;
  }
  const Loader& loader = loader_ ? loader_ : shared().loader;
  std::weak_ptr<platform::DisplayObject> self = weak_from_this();
  for (const auto& url : urls) {
    auto& s = shared();
    auto it = s.loading.find(url);
    if (it != s.loading.end()) {
      it->second.push_back({self, generation});
      continue;
    }
    if (!loader) {
      bundleArrived(generation, url, "no bundle loader is installed");
      continue;
    }
    s.loading[url].push_back({self, generation});
    loader(url, [url](Bytes bytes, const std::string& error) {
      auto& sh = shared();
      auto waiting = sh.loading.find(url);
      if (waiting == sh.loading.end()) return;  // a second report of one load
      auto waiters = std::move(waiting->second);
      sh.loading.erase(waiting);
      std::string why = error;
      if (why.empty() && !bytes) why = "no data";
      if (why.empty()) sh.loaded[url] = std::move(bytes);
      for (const auto& w : waiters)
        if (auto c = std::dynamic_pointer_cast<ResourceContainer>(w.container.lock()))
          c->bundleArrived(w.generation, url, why);
    });
  }
}

void ResourceContainer::bundleArrived(std::uint64_t generation, const std::string& url, const std::string& error) {
  if (generation != generation_) return;
  if (!error.empty()) {
    failed_ = true;
    core::Tracer::add("ResourceContainer: bundle not loaded:", url, error);
  }
  if (pending_ > 0) --pending_;
  if (pending_ == 0 && !failed_ && stage()) finishDraw();
}

void ResourceContainer::finishDraw() {
  ready_ = true;
  if (draw()) {
    drawn_ = true;
    dispatchEvent(platform::Event("draw"));
  }
}

std::shared_ptr<platform::DisplayObject> ResourceContainer::getDisplayable(const std::string& name) {
  std::string url = resolve(name);
  auto it = shared().loaded.find(url);
  if (it == shared().loaded.end()) return nullptr;
  try {
    return std::make_shared<platform::Bitmap>(platform::BitmapData::decode(*it->second));
  } catch (const std::exception& e) {
    core::Tracer::add("ResourceContainer: bundle is not a picture:", url, e.what());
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
