/*
 * Merges the output of several collectors into one list ordered by time. Each collector runs in
 * turn against its own page sink with a reduced cap; its records are then moved into a common
 * list, and its warnings into the shared stats. Only after the last one has run are undated
 * records dropped, the rest sorted and passed to the caller's sink. A collector that fails or
 * needs elevation costs a warning, not the run.
 */
#include "forensics/timeline_collector.h"

#include <algorithm>
#include <utility>

#include "forensics/autoruns_collector.h"
#include "forensics/collector_support.h"
#include "forensics/media_collector.h"
#include "forensics/page_sink.h"
#include "forensics/shell_link_collector.h"
#include "forensics/usb_collector.h"

namespace corvantix::forensics {

namespace {}  // namespace

std::uint64_t timeline_share(std::uint64_t max_records) {
  // A cap of 100 gives 25 for each; a cap of 3 would divide to 0 and is raised to 1.
  return std::max<std::uint64_t>(1, max_records / 4);
}

CollectorList timeline_sub_collectors() {
  return {make_shell_link_collector(), make_autoruns_collector(), make_usb_collector(),
          make_media_collector()};
}

ForensicResult<ReadStats> collect_activity_timeline(
    std::span<const std::shared_ptr<const ArtifactCollector>> subs, const CollectContext& context,
    RecordSink& sink) {
  const RunStart started = run_start();
  ReadStats stats;
  const std::uint64_t share = timeline_share(context.limits.max_records);
  CollectContext sub_context = context;
  sub_context.limits.max_records = share;

  std::vector<ArtifactRecord> merged;
  for (const std::shared_ptr<const ArtifactCollector>& sub : subs) {
    ++stats.scanned_sources;
    const std::string id(sub->id());
    if (!context.elevated && sub->requires_admin()) {
      // The skipped collector has already been counted in scanned_sources.
      stats.warnings.push_back("skipped " + id + " (admin required)");
      continue;
    }
    PageSink sub_sink(share);
    ForensicResult<ReadStats> ran = sub->collect(sub_context, sub_sink);
    if (!ran) {
      stats.warnings.push_back("[" + id + "] " + ran.error().display());
      continue;
    }
    for (std::string& warning : ran->warnings) {
      stats.warnings.push_back("[" + id + "] " + std::move(warning));
    }
    if (ran->truncated) {
      stats.truncated = true;
      stats.warnings.push_back(id + " truncated at " + std::to_string(share) + " records");
    }
    for (ArtifactRecord& record : sub_sink.take_records()) merged.push_back(std::move(record));
  }

  // Must come before the sort, whose comparison dereferences timeline_ts unchecked.
  std::erase_if(merged, [](const ArtifactRecord& r) { return !r.timeline_ts; });
  std::stable_sort(merged.begin(), merged.end(),
                   [](const ArtifactRecord& a, const ArtifactRecord& b) {
                     // Later times come first; equal times fall back to ascending record id.
                     if (*a.timeline_ts != *b.timeline_ts) return *a.timeline_ts > *b.timeline_ts;
                     return a.record_id < b.record_id;
                   });
  merged.erase(std::unique(merged.begin(), merged.end(),
                           [](const ArtifactRecord& kept, const ArtifactRecord& next) {
                             return kept.record_id == next.record_id;
                           }),
               merged.end());

  for (ArtifactRecord& record : merged) {
    ForensicStatus refused = sink.emit(std::move(record));
    // An empty status means the sink took the record, so the negated test is the success path.
    if (!refused) {
      ++stats.emitted_records;
      continue;
    }
    // A full sink is a normal end, reported as truncated; another refusal is handed to the caller
    // as the error.
    if (refused->kind() != ForensicError::Kind::limit_reached) return std::move(*refused);
    stats.truncated = true;
    break;
  }
  return finished_stats(stats, started);
}

std::shared_ptr<const ArtifactCollector> make_timeline_collector(CollectorList subs) {
  if (subs.empty()) subs = timeline_sub_collectors();
  // The lambda owns the list, so the span it passes on stays valid for the whole run.
  return make_collector(kTimelineCollectorId, ArtifactCategory::filesystem, false,
                        [subs = std::move(subs)](const CollectContext& context, RecordSink& sink) {
                          return collect_activity_timeline(subs, context, sink);
                        });
}

}  // namespace corvantix::forensics
