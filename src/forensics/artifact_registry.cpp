#include "forensics/artifact_registry.h"

namespace corvantix::forensics {

const ArtifactCollector* ArtifactRegistry::Locked::find(std::string_view id) const {
  for (const auto& collector : registry_.collectors_) {
    if (collector->id() == id) return collector.get();
  }
  return nullptr;
}

ForensicStatus ArtifactRegistry::register_collector(
    std::shared_ptr<const ArtifactCollector> collector) {
  std::lock_guard lock(mutex_);
  try {
    if (poisoned_) return ForensicError::invalid_request("registry poisoned");
    if (Locked(*this).find(collector->id()) != nullptr) {
      return ForensicError::invalid_request("duplicate artifact reader id: " +
                                            std::string(collector->id()));
    }
    collectors_.push_back(std::move(collector));
    return std::nullopt;
  } catch (...) {
    poisoned_ = true;
    throw;
  }
}

std::vector<ArtifactInfo> ArtifactRegistry::list_artifacts() const {
  return with_lock([&](const Locked& locked) {
    std::vector<ArtifactInfo> out;
    if (locked.poisoned()) return out;
    out.reserve(collectors_.size());
    for (const auto& c : collectors_) {
      out.push_back({std::string(c->id()), c->category(), c->requires_admin()});
    }
    return out;
  });
}

ArtifactRegistry& artifact_registry() {
  static ArtifactRegistry registry;
  return registry;
}

}  // namespace corvantix::forensics
