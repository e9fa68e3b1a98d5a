/*
 * Hands out decoded pictures by bundle name, from a bundle already held or through a load that is
 * tracked until it reports. Success and both error events end in finished, which takes the entry
 * off the list before calling back, so the callback may request further pictures.
 */
#include "GameArt.h"

#include <algorithm>

#include "core/Tracer.h"
#include "platform/bundles/BundleManager.h"
#include "platform/events/ErrorEvent.h"

namespace vorn::demogame {

namespace {

std::shared_ptr<platform::BitmapData> decode(const platform::Bundle& bundle) {
  try {
    return platform::BitmapData::decode(bundle.bytes().span());
  } catch (const std::exception& e) {
    core::Tracer::add("DemoGame: " + bundle.name() + " is not a picture:", e.what());
    return nullptr;
  }
}

}  // namespace

void GameArt::request(const std::string& name, Ready ready) {
  auto& manager = platform::BundleManager::instance();
  if (auto held = manager.get(name)) {
    // No entry is made here, so the callback runs before request returns.
    ready(decode(*held));
    return;
  }
  auto pending = std::make_unique<Pending>();
  pending->load = manager.load(name);
  platform::BundleLoad* raw = pending->load.get();
  pending->listeners.listen(*pending->load, platform::Event::COMPLETE,
                            [this, raw, ready](platform::Event&) { finished(raw, ready); });
  for (const char* type : {platform::ErrorEvent::IO_ERROR, platform::ErrorEvent::SECURITY_ERROR})
    pending->listeners.listen<platform::ErrorEvent>(*pending->load, type, [this, raw, ready](platform::ErrorEvent& e) {
      core::Tracer::add("DemoGame: the picture " + raw->name() + " did not load:", e.text);
      finished(raw, ready);
    });
  pending_.push_back(std::move(pending));
}

void GameArt::finished(platform::BundleLoad* load, const Ready& ready) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [load](const auto& p) { return p->load.get() == load; });
  // The raw pointer serves as the key; a load already taken off the list is ignored, so its
  // callback cannot run twice.
  if (it == pending_.end()) return;
  // Kept until the callback is done: it runs inside the load's own report.
  std::unique_ptr<Pending> done = std::move(*it);
  pending_.erase(it);
  // The reference points into the listener's closure, so a copy is what gets called.
  Ready callback = ready;
  callback(done->load->bundle() ? decode(*done->load->bundle()) : nullptr);
}

}  // namespace vorn::demogame
