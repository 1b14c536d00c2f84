#pragma once
// The activity timeline "activity-timeline": runs the shortcut, autoruns, USB and media
// collectors directly (not through the registry, whose lock the read holds), each with a
// quarter of the page's cap, and hands on their dated records newest first, a repeated
// record id once. It reads nothing itself.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "forensics/collector.h"

namespace corvantix::forensics {

inline constexpr std::string_view kTimelineCollectorId = "activity-timeline";

using CollectorList = std::vector<std::shared_ptr<const ArtifactCollector>>;

// Each sub-collector's cap: a quarter of maxRecords, at least 1.
std::uint64_t timeline_share(std::uint64_t max_records);

// The four sub-collectors in the order they run, over the system's registry.
CollectorList timeline_sub_collectors();

// Fails only when `sink` refuses a record with an error other than LimitReached.
ForensicResult<ReadStats> collect_activity_timeline(
    std::span<const std::shared_ptr<const ArtifactCollector>> subs, const CollectContext& context,
    RecordSink& sink);

// `subs` empty: timeline_sub_collectors().
std::shared_ptr<const ArtifactCollector> make_timeline_collector(CollectorList subs = {});

}  // namespace corvantix::forensics
