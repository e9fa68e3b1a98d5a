#pragma once
// Weak handles to an object that does not own itself through shared_ptr.
//
// An object that hands `this` to a callback which may run after it died
// (a timer, a background job's result, a loop post) keeps a WeakFactory as
// its last member and hands out weak() instead. The factory is destroyed
// first, so every handle reads null before any other member goes away.
// invalidate() drops the handles given out so far (a restarted command
// ignores the callbacks of its previous run) while new ones work again.
//
// Everything runs on the loop thread: a handle is checked and used in one go
// with no other code in between, so no lock is needed.

#include <memory>
#include <utility>

namespace vorn::platform {

template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  T* get() const {
    auto cell = cell_.lock();
    return cell ? *cell : nullptr;
  }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return get(); }

 private:
  template <class>
  friend class WeakFactory;
  explicit WeakRef(std::weak_ptr<T*> cell) : cell_(std::move(cell)) {}
  std::weak_ptr<T*> cell_;
};

template <class T>
class WeakFactory {
 public:
  explicit WeakFactory(T* owner) : owner_(owner) {}
  ~WeakFactory() = default;
  WeakFactory(const WeakFactory&) = delete;
  WeakFactory& operator=(const WeakFactory&) = delete;

  WeakRef<T> weak() const {
    if (!cell_) cell_ = std::make_shared<T*>(owner_);
    return WeakRef<T>(cell_);
  }

  // A callable that runs fn(owner, args...) while the owner lives and does
  // nothing afterwards.
  template <class F>
  auto bind(F fn) const {
    return [ref = weak(), fn = std::move(fn)](auto&&... args) mutable {
      if (T* self = ref.get()) fn(self, std::forward<decltype(args)>(args)...);
    };
  }

  void invalidate() { cell_.reset(); }
  bool hasHandles() const { return cell_ && cell_.use_count() > 1; }

 private:
  T* owner_;
  mutable std::shared_ptr<T*> cell_;
};

}  // namespace vorn::platform
