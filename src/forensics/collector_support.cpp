#include "forensics/collector_support.h"

#include <algorithm>
#include <utility>

namespace corvantix::forensics {

std::shared_ptr<const ArtifactCollector> make_registry_collector(std::string_view id,
                                                                 ArtifactCategory category,
                                                                 bool requires_admin,
                                                                 RegistryHandle registry,
                                                                 RegistryCollectFunction collect) {
  return make_collector(id, category, requires_admin,
                        [registry = std::move(registry), collect = std::move(collect)](
                            const CollectContext& context, RecordSink& sink) {
                          return collect(*registry_or_system(registry), context, sink);
                        });
}

bool emit_or_skip(RecordSink& sink, ArtifactRecord record, ReadStats& stats) {
  ForensicStatus refused = sink.emit(std::move(record));
  if (!refused) {
    ++stats.emitted_records;
  } else if (refused->kind() == ForensicError::Kind::limit_reached) {
    stats.truncated = true;
    return false;
  }
  return true;
}

std::uint64_t elapsed_ms(const platform::Clock& clock, platform::TimePoint started) {
  const auto elapsed = clock.now() - started;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

}  // namespace corvantix::forensics
