#pragma once
// The built-in collectors: one slot each, in the order the registry takes them and
// list_forensic_artifacts answers. A slot whose collector is not built yet has no
// factory and is passed over.
#include <memory>
#include <span>
#include <string_view>

#include "forensics/artifact_registry.h"

namespace corvantix::forensics {

struct CollectorSlot {
  std::string_view id;
  ArtifactCategory category;
  bool requires_admin;
  // Makes the one shared instance; null until the collector exists.
  std::shared_ptr<const ArtifactCollector> (*make)();
};

std::span<const CollectorSlot> builtin_collector_slots();

// Registers the collector of every slot that has one, in slot order; a refused
// registration (a duplicate, a poisoned registry) is ignored and the next one follows.
void register_collectors(ArtifactRegistry& registry, std::span<const CollectorSlot> slots);

// The built-in slots into the process's registry. Called by the window and headless
// start before any command runs, and by the elevated worker before each forensic read
// (a second call is refused as duplicates and changes nothing).
void register_forensic_collectors();

}  // namespace corvantix::forensics
