#pragma once
// The registered collectors, in registration order, behind one lock. The registry only
// grows. A crash (an exception) that escapes while the lock is held marks it poisoned
// for the rest of the process: registering then fails with "registry poisoned", the
// list is empty and page reads fail with "registry poisoned".
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "forensics/collector.h"

namespace corvantix::forensics {

class ArtifactRegistry {
 public:
  // What code running under the lock sees.
  class Locked {
   public:
    bool poisoned() const { return registry_.poisoned_; }
    // The first collector whose id equals `id` byte for byte; null when none.
    const ArtifactCollector* find(std::string_view id) const;

   private:
    friend class ArtifactRegistry;
    explicit Locked(const ArtifactRegistry& registry) : registry_(registry) {}
    const ArtifactRegistry& registry_;
  };

  // Appends the collector; InvalidRequest "registry poisoned" or "duplicate artifact
  // reader id: <id>" (the first registration stays).
  ForensicStatus register_collector(std::shared_ptr<const ArtifactCollector> collector);

  // One entry per collector, in registration order; empty when poisoned.
  std::vector<ArtifactInfo> list_artifacts() const;

  // Runs `fn(const Locked&)` with the lock held. An exception that escapes `fn` poisons
  // the registry and goes on to the caller.
  template <class F>
  decltype(auto) with_lock(F&& fn) const {
    std::lock_guard lock(mutex_);
    try {
      return std::forward<F>(fn)(Locked(*this));
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

 private:
  mutable std::mutex mutex_;
  mutable bool poisoned_ = false;
  std::vector<std::shared_ptr<const ArtifactCollector>> collectors_;
};

// The process's registry, empty until register_forensic_collectors fills it.
ArtifactRegistry& artifact_registry();

}  // namespace corvantix::forensics
