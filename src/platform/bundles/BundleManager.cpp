/*
 * Loads bundles by name and keeps the results. A request is answered from the held bundles, joined
 * to a load of that name already queued or running, or queued as a new load. pump() hands queued
 * loads to start() while slots last, and a started load ends in finish(), which frees the slot,
 * stores the outcome, starts the next load and then tells the listeners. reset() cuts this short
 * without reports from the loads it cancels.
 */
#include "platform/bundles/BundleManager.h"

#include "platform/events/ErrorEvent.h"
#include "platform/events/ProgressEvent.h"
#include "platform/loop/Loop.h"
#include "platform/net/URLLoader.h"

namespace vorn::platform {

namespace {
constexpr int kStreamErrorID = 2032;

// With a current loop the callback waits for a later turn, which lets the caller of load() add
// listeners first; with none it runs right here.
void postOrRun(Loop::Callback cb) {
  if (Loop* loop = Loop::currentOrNull())
    loop->post(std::move(cb));
  else
    cb();
}
}  // namespace

BundleManager& BundleManager::instance() {
  static BundleManager manager;
  return manager;
}

BundleManager::BundleManager() = default;

BundleManager::~BundleManager() { reset(); }

std::string BundleManager::resolve(const std::string& name) const {
  return resolver_ ? resolver_->getURLByName(name) : name;
}

std::shared_ptr<BundleLoad> BundleManager::load(const std::string& name) {
  if (auto it = loaded_.find(name); it != loaded_.end()) {
    // Uses the address the bundle came from, since the resolver may have changed. This load never
    // enters loading_, so each such call gets its own.
    auto done = std::make_shared<BundleLoad>(name, it->second->url());
    done->state_ = BundleLoad::State::Loaded;
    done->bundle_ = it->second;
    done->bytesLoaded_ = it->second->bytes().length();
    done->bytesTotal_ = static_cast<std::int64_t>(it->second->bytes().length());
    postOrRun([done] { done->dispatchEvent(Event(Event::COMPLETE)); });
    return done;
  }
  if (auto it = loading_.find(name); it != loading_.end()) return it->second;

  std::string url;
  std::string refusal;
  try {
    url = resolve(name);
  } catch (const std::exception& e) {
    refusal = e.what();
  }
  auto load = std::make_shared<BundleLoad>(name, url);
  // A refusal by the resolver ends the load before it takes a slot or enters loading_, so the next
  // call for this name asks the resolver again. The text quotes the name because no address was
  // found.
  if (!refusal.empty()) {
    load->state_ = BundleLoad::State::Failed;
    load->errorText_ = "Error #2032: Stream Error. URL: " + name + " (" + refusal + ")";
    load->errorID_ = kStreamErrorID;
    postOrRun([load] {
      ErrorEvent e(ErrorEvent::IO_ERROR, load->errorText_, load->errorID_);
      load->dispatchEvent(e);
    });
    return load;
  }
  loading_[name] = load;
  waiting_.push_back(load);
  pump();
  return load;
}

void BundleManager::pump() {
  // With a limit of 4 and six requests, four start and two stay queued; a finish() then lowers
  // active_ to 3 and one more gets in.
  while (active_ < maxParallel_ && !waiting_.empty()) {
    auto next = waiting_.front();
    waiting_.pop_front();
    start(next);
  }
}

void BundleManager::start(const std::shared_ptr<BundleLoad>& load) {
  load->state_ = BundleLoad::State::Loading;
  ++active_;
  auto loader = std::make_shared<URLLoader>();
  loader->dataFormat = URLLoader::DataFormat::Binary;
  load->loader_ = loader;
  // The load owns the loader, so the loader's listeners must not own the load in return, or the
  // two would keep each other alive.
  std::weak_ptr<BundleLoad> weak = load;
  auto alive = weak_.weak();
  auto guard = [weak, alive](auto&& fn) {
    return [weak, alive, fn](Event& e) {
      auto l = weak.lock();
      if (!l || !alive) return;
      fn(l, e);
    };
  };
  load->handles_.add(loader->listen(
      Event::COMPLETE, guard([this](const std::shared_ptr<BundleLoad>& l, Event&) { finish(l, nullptr); })));
  auto onError = guard([this](const std::shared_ptr<BundleLoad>& l, Event& e) {
    finish(l, &dynamic_cast<ErrorEvent&>(e));
  });
  load->handles_.add(loader->listen(ErrorEvent::IO_ERROR, onError));
  load->handles_.add(loader->listen(ErrorEvent::SECURITY_ERROR, onError));
  load->handles_.add(loader->listen(ProgressEvent::PROGRESS, [weak](Event& e) {
    auto l = weak.lock();
    if (!l || !l->loader_) return;
    l->bytesLoaded_ = l->loader_->bytesLoaded();
    l->bytesTotal_ = l->loader_->bytesTotal();
    l->dispatchEvent(e);
  }));
  try {
    loader->load(URLRequest(load->url_));
  } catch (const std::exception& e) {
    // Report on a later turn, like every other outcome.
    std::string text = "Error #2032: Stream Error. URL: " + load->url_ + " (" + e.what() + ")";
    postOrRun([this, load, text, alive = weak_.weak()] {
      // By this turn the load may already have ended through an error event, or reset() may have
      // run; either way this report is dropped.
      if (!alive || load->finished()) return;
      ErrorEvent error(ErrorEvent::IO_ERROR, text, kStreamErrorID);
      finish(load, &error);
    });
  }
}

void BundleManager::finish(const std::shared_ptr<BundleLoad>& load, const ErrorEvent* error) {
  if (load->finished()) return;
  if (active_ > 0) --active_;
  // Removes the entry only if it is this very load, so another load under the same name would
  // stay.
  if (auto it = loading_.find(load->name_); it != loading_.end() && it->second == load) loading_.erase(it);
  auto loader = std::move(load->loader_);
  load->handles_.reset();
  if (error) {
    load->state_ = BundleLoad::State::Failed;
    load->errorText_ = error->text;
    load->errorID_ = error->errorID;
  } else {
    load->bundle_ = std::make_shared<const Bundle>(load->name_, load->url_, std::move(loader->bytes()));
    load->bytesLoaded_ = load->bundle_->bytes().length();
    load->state_ = BundleLoad::State::Loaded;
    loaded_[load->name_] = load->bundle_;
  }
  // The loader is the one dispatching this notice; it goes on a later turn.
  if (loader) postOrRun([loader] {});
  // State and maps are settled by now, so a listener called below can already get() the bundle,
  // and queued loads are offered the freed slot before anything that listener asks for.
  pump();
  if (error) {
    ErrorEvent e(error->type(), load->errorText_, load->errorID_);
    load->dispatchEvent(e);
  } else {
    load->dispatchEvent(Event(Event::COMPLETE));
  }
}

bool BundleManager::has(const std::string& name) const {
  return loaded_.count(name) != 0 || loading_.count(name) != 0;
}

bool BundleManager::isLoaded(const std::string& name) const { return loaded_.count(name) != 0; }

std::shared_ptr<const Bundle> BundleManager::get(const std::string& name) const {
  auto it = loaded_.find(name);
  return it == loaded_.end() ? nullptr : it->second;
}

bool BundleManager::unload(const std::string& name) {
  if (isLocked(name)) return false;
  return loaded_.erase(name) != 0;
}

std::size_t BundleManager::unloadUnlocked() {
  std::size_t dropped = 0;
  for (auto it = loaded_.begin(); it != loaded_.end();) {
    if (isLocked(it->first)) {
      ++it;
    } else {
      it = loaded_.erase(it);
      ++dropped;
    }
  }
  return dropped;
}

void BundleManager::reset() {
  // Comes first so that an error posted by start() and still pending does nothing when its turn
  // comes.
  weak_.invalidate();
  // Loads under way end without a report: nobody is left to keep them.
  for (auto& [name, load] : loading_) {
    // Listeners go before close(), so nothing the loader might dispatch while closing reaches the
    // load.
    load->handles_.reset();
    if (load->loader_) load->loader_->close();
    load->loader_.reset();
  }
  loading_.clear();
  waiting_.clear();
  loaded_.clear();
  locks_.clear();
  resolver_.reset();
  active_ = 0;
}

}  // namespace vorn::platform
