#pragma once
// The alternate-data-stream scanner "ads-scanner": walks one folder (the Path scope, or
// %USERPROFILE%\Downloads), hands up to 5000 regular files to one PowerShell run that
// lists their named streams as JSON, and emits one "alternate-data-stream" record per
// stream, with the zone number and source addresses of a Zone.Identifier stream. It
// writes only its two temporary files, and deletes them again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "forensics/collector.h"
#include "platform/context.h"

namespace corvantix::forensics {

inline constexpr std::string_view kAdsCollectorId = "ads-scanner";
inline constexpr std::size_t kAdsMaxListedFiles = 5000;
inline constexpr std::int64_t kAdsMaxZoneBytes = 8192;
inline constexpr std::string_view kAdsTempPrefix = "corvantix-ads-";

ForensicResult<ReadStats> collect_alternate_streams(const platform::Context& ports,
                                                    const CollectContext& context,
                                                    RecordSink& sink);

std::shared_ptr<const ArtifactCollector> make_ads_collector();

}  // namespace corvantix::forensics
