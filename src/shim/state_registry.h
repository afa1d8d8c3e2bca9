// Type-to-object registry of the application handle: at most one shared
// object per type, never replaced or removed while the handle lives.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace kelv::shim {

class StateRegistry {
 public:
  // Registers obj for T unless T is present; otherwise obj is released here.
  // Returns whether obj was registered.
  template <class T>
  bool manage(std::shared_ptr<T> obj) {
    std::shared_ptr<void> erased = std::move(obj);
    {
      std::lock_guard lock(mutex_);
      auto [it, inserted] = map_.try_emplace(std::type_index(typeid(T)), erased);
      if (inserted) return true;
    }
    // The rejected object is dropped outside the lock so that its clean-up
    // never runs under the registry mutex.
    erased.reset();
    return false;
  }

  template <class T>
  T* lookup() const {
    std::lock_guard lock(mutex_);
    if (map_.empty()) return nullptr;
    auto it = map_.find(std::type_index(typeid(T)));
    return it == map_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> map_;
};

}  // namespace kelv::shim
