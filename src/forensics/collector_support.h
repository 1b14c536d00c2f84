#pragma once
// What several collectors share: the registry a registry collector reads (the one it was
// made with, or the system's, opened for each run), the hand-over of records to a sink
// that goes on past a refused record, and the duration of a run (on the monotonic clock,
// or on the clock port for the collectors whose tests step it).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "forensics/collector.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace corvantix::forensics {

using RegistryHandle = std::shared_ptr<const platform::Registry>;

inline RegistryHandle registry_or_system(const RegistryHandle& fixed) {
  return fixed ? fixed : RegistryHandle(platform::make_system_registry());
}

// A collector over the registry: `collect` runs with registry_or_system(registry).
using RegistryCollectFunction = std::function<ForensicResult<ReadStats>(
    const platform::Registry& registry, const CollectContext& context, RecordSink& sink)>;
std::shared_ptr<const ArtifactCollector> make_registry_collector(std::string_view id,
                                                                 ArtifactCategory category,
                                                                 bool requires_admin,
                                                                 RegistryHandle registry,
                                                                 RegistryCollectFunction collect);

// Hands `record` to the sink, counted in `stats` once kept. False once the sink is full
// (`stats` then truncated); a record the sink refuses for another reason is left out and
// the read goes on.
bool emit_or_skip(RecordSink& sink, ArtifactRecord record, ReadStats& stats);

using RunStart = std::chrono::steady_clock::time_point;

inline RunStart run_start() { return std::chrono::steady_clock::now(); }

inline std::uint64_t elapsed_ms(RunStart started) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count());
}

// The stats with their duration since `started` set, as a run answers them.
inline ReadStats finished_stats(ReadStats& stats, RunStart started) {
  stats.duration_ms = elapsed_ms(started);
  return stats;
}

// The milliseconds since `started` on the clock port, 0 when it went back.
std::uint64_t elapsed_ms(const platform::Clock& clock, platform::TimePoint started);

}  // namespace corvantix::forensics
