#pragma once
// A process-wide table of running work keyed by text (module id, task id, stream id),
// holding what is needed to stop it: a cancel flag or a child's process id.
#include <concepts>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/cancel_flag.h"

namespace corvantix::runtime {

template <class V>
requires std::equality_comparable<V> && std::copy_constructible<V>
class KeyedRegistry {
 public:
  // A newer run under the same key takes the slot; the older run keeps its own copy.
  void insert(std::string key, V value) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(std::move(key), std::move(value));
  }

  std::optional<V> get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }

  // A run that ends removes its entry only while the entry is still its own, so a
  // newer run that replaced it stays reachable.
  bool remove_if_same(std::string_view key, const V& value) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end() || !(it->second == value)) return false;
    entries_.erase(it);
    return true;
  }

  // Sets the flag under `key`; the entry stays until its run removes it.
  bool cancel(std::string_view key) const requires std::same_as<V, CancelFlag> {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    it->second.cancel();
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, V, std::less<>> entries_;
};

using CancelRegistry = KeyedRegistry<CancelFlag>;

}  // namespace corvantix::runtime
