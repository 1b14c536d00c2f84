#pragma once
// The one shared state object of a shell mode, created at start and handed to every
// command that asks for it. It lives until the process ends.
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "modules/manifest.h"
#include "runtime/cancel_flag.h"
#include "runtime/exit_request.h"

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

// The cancel flag of the most recently started run of one kind (treemap scan,
// empty-folder search); an older run keeps its own copy but can no longer be reached.
class CancelSlot {
 public:
  void set(runtime::CancelFlag flag) {
    std::lock_guard lock(mutex_);
    flag_ = std::move(flag);
  }

  std::optional<runtime::CancelFlag> get() const {
    std::lock_guard lock(mutex_);
    return flag_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<runtime::CancelFlag> flag_;
};

struct AppState {
  ManifestList manifests;
  CancelSlot treemap_cancel;
  CancelSlot empty_folders_cancel;
  // The shell's exit, for the command that ends the application for an update.
  runtime::ExitRequest exit_request;
};

}  // namespace corvantix
