#pragma once
// The module catalogue as the shell keeps it: one list that scans read while a refresh
// or an edit replaces it.
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "modules/manifest.h"

namespace corvantix {

// The loaded module catalogue: scans read it under the shared side of the lock while a
// refresh, a saved or deleted user module or a pipeline start replaces it.
class ManifestList {
 public:
  // `fn(const std::vector<Manifest>&)` runs with the list held for reading.
  template <class F>
  decltype(auto) read(F&& fn) const {
    std::shared_lock lock(mutex_);
    return std::forward<F>(fn)(std::as_const(list_));
  }

  // `fn(std::vector<Manifest>&)` runs with the list held exclusively, so a check and a
  // fill (load when empty) happen as one step.
  template <class F>
  decltype(auto) write(F&& fn) {
    std::unique_lock lock(mutex_);
    return std::forward<F>(fn)(list_);
  }

  std::vector<Manifest> snapshot() const {
    return read([](const std::vector<Manifest>& list) { return list; });
  }

  void replace(std::vector<Manifest> list) {
    write([&](std::vector<Manifest>& current) { current = std::move(list); });
  }

 private:
  mutable std::shared_mutex mutex_;
  std::vector<Manifest> list_;
};

}  // namespace corvantix
