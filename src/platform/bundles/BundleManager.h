#pragma once
// The one resource-bundle manager of the class space, shared by the launcher
// and the game module: it loads bundles by logical name through a settable
// URL resolver, keeps what it loaded, and lets a caller lock a bundle so that
// unloading leaves it alone.
//
// Each load() gives a BundleLoad that reports once: Event::COMPLETE, or an
// ErrorEvent "ioError" / "securityError" with the loader's text and code.
// Asking again for a bundle that is being loaded gives the same load; asking
// for one that is held gives a load that completes on a later loop turn, so
// a listener added right after load() always hears the outcome. Loads run in
// parallel, up to maxParallel at a time; further ones wait their turn in the
// order they were asked for.
//
// A failed bundle is not held: the next load() of its name tries again.
// Locks belong to names, so a lock placed while a bundle loads (or before it
// is asked for) already protects it.

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/bundles/URLResolver.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/ListenerGroup.h"
#include "platform/events/WeakFactory.h"
#include "platform/values/ByteArray.h"

namespace vorn::platform {

class URLLoader;
class ErrorEvent;

// A loaded bundle: its name, the address it came from, its bytes. Pictures
// and other decoded forms are made from the bytes by whoever needs them.
class Bundle {
 public:
  Bundle(std::string name, std::string url, ByteArray bytes)
      : name_(std::move(name)), url_(std::move(url)), bytes_(std::move(bytes)) {}
  const std::string& name() const { return name_; }
  const std::string& url() const { return url_; }
  const ByteArray& bytes() const { return bytes_; }

 private:
  std::string name_;
  std::string url_;
  ByteArray bytes_;
};

class BundleLoad : public EventDispatcher {
 public:
  enum class State { Waiting, Loading, Loaded, Failed };

  BundleLoad(std::string name, std::string url) : name_(std::move(name)), url_(std::move(url)) {}

  const std::string& name() const { return name_; }
  const std::string& url() const { return url_; }
  State state() const { return state_; }
  bool finished() const { return state_ == State::Loaded || state_ == State::Failed; }
  // The bundle once loaded, else null.
  const std::shared_ptr<const Bundle>& bundle() const { return bundle_; }
  const std::string& errorText() const { return errorText_; }
  int errorID() const { return errorID_; }
  std::uint64_t bytesLoaded() const { return bytesLoaded_; }
  std::int64_t bytesTotal() const { return bytesTotal_; }

 private:
  friend class BundleManager;
  std::string name_;
  std::string url_;
  State state_ = State::Waiting;
  std::shared_ptr<const Bundle> bundle_;
  std::string errorText_;
  int errorID_ = 0;
  std::uint64_t bytesLoaded_ = 0;
  std::int64_t bytesTotal_ = -1;
  std::shared_ptr<URLLoader> loader_;
  ListenerGroup handles_;
};

class BundleManager {
 public:
  static BundleManager& instance();

  BundleManager();
  ~BundleManager();
  BundleManager(const BundleManager&) = delete;
  BundleManager& operator=(const BundleManager&) = delete;

  // None: names are loaded as addresses of their own.
  void setURLResolver(std::shared_ptr<URLResolver> resolver) { resolver_ = std::move(resolver); }
  const std::shared_ptr<URLResolver>& urlResolver() const { return resolver_; }
  std::string resolve(const std::string& name) const;

  std::shared_ptr<BundleLoad> load(const std::string& name);

  // Held: loaded, or being loaded (or waiting to be).
  bool has(const std::string& name) const;
  bool isLoaded(const std::string& name) const;
  std::shared_ptr<const Bundle> get(const std::string& name) const;
  std::size_t loadedCount() const { return loaded_.size(); }
  std::size_t activeLoads() const { return active_; }

  void lock(const std::string& name) { locks_.insert(name); }
  void unlock(const std::string& name) { locks_.erase(name); }
  bool isLocked(const std::string& name) const { return locks_.count(name) != 0; }

  // Drops a loaded bundle unless it is locked; false when nothing was
  // dropped. A load under way is not affected.
  bool unload(const std::string& name);
  // Drops every loaded bundle that is not locked; returns how many.
  std::size_t unloadUnlocked();

  std::size_t maxParallel() const { return maxParallel_; }
  void setMaxParallel(std::size_t n) { maxParallel_ = n ? n : 1; }

  // Cancels loads under way (they report nothing more) and forgets bundles,
  // locks and the resolver. Destruction does the same.
  void reset();

 private:
  void pump();
  void start(const std::shared_ptr<BundleLoad>& load);
  void finish(const std::shared_ptr<BundleLoad>& load, const ErrorEvent* error);

  std::shared_ptr<URLResolver> resolver_;
  std::map<std::string, std::shared_ptr<const Bundle>> loaded_;
  std::map<std::string, std::shared_ptr<BundleLoad>> loading_;
  std::deque<std::shared_ptr<BundleLoad>> waiting_;
  std::set<std::string> locks_;
  std::size_t maxParallel_ = 4;
  std::size_t active_ = 0;
  // Invalidated by reset() and on destruction, so late notices of loads
  // never reach a manager that forgot them.
  WeakFactory<BundleManager> weak_{this};
};

}  // namespace vorn::platform
