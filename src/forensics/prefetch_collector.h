#pragma once
// The executed programs "executed-programs": one "prefetch-entry" record per file of
// %SystemRoot%\Prefetch named program-HASH.pf, with the program name, the eight-digit
// path hash, the size and the creation and last-write times, all from the folder
// listing itself: no Prefetch file is opened. Administrator rights only; an ordinary
// process reads it through the elevated worker.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "forensics/collector.h"

namespace corvantix::forensics {

inline constexpr std::string_view kPrefetchCollectorId = "executed-programs";
inline constexpr std::uint64_t kPrefetchMaxRecords = 4096;

// The parts of "NOTEPAD.EXE-1A2B3C4D.pf": the program as written and the hash upper-cased.
struct PrefetchName {
  std::string program;
  std::string hash;
  friend bool operator==(const PrefetchName&, const PrefetchName&) = default;
};

// Whether the name has the extension "pf" exactly (other files are passed over silently).
bool is_prefetch_file_name(std::string_view name);
// None for a ".pf" name without the program, "-", eight-hex-digit form.
std::optional<PrefetchName> parse_prefetch_name(std::string_view name);

ForensicResult<ReadStats> collect_executed_programs(const platform::Context& ports,
                                                    const CollectContext& context,
                                                    RecordSink& sink);

std::shared_ptr<const ArtifactCollector> make_prefetch_collector();

}  // namespace corvantix::forensics
