#pragma once
// The personal-data scanner "pii-scanner": walks one folder (the Path scope, or
// %USERPROFILE%\Documents) with the forensic folder walk, reads every file whose
// extension is one of 42 text kinds line by line through an 8 KiB buffer (16 MiB and
// 16384-byte lines at most, lines with a zero byte or invalid UTF-8 passed over) and
// emits one "pii-match" record per finding, the matched text masked. It only reads.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forensics/collector.h"
#include "forensics/pii_patterns.h"
#include "platform/context.h"

namespace corvantix::forensics {

inline constexpr std::string_view kPiiCollectorId = "pii-scanner";
inline constexpr std::uint64_t kPiiMaxFileBytes = 16ull * 1024 * 1024;
inline constexpr std::size_t kPiiMaxLineBytes = 16384;
inline constexpr std::size_t kPiiReadBuffer = 8192;

inline constexpr std::array<std::string_view, 42> kPiiExtensions = {
    "txt", "md",   "csv",  "tsv", "log", "json", "yaml", "yml", "toml", "ini",   "conf",
    "cfg", "xml",  "html", "htm", "js",  "ts",   "tsx",  "jsx", "py",   "rb",    "rs",
    "go",  "java", "c",    "cc",  "cpp", "h",    "hpp",  "cs",  "kt",   "swift", "php",
    "sh",  "ps1",  "bat",  "sql", "env", "key",  "pem",  "pub", "crt"};

// Whether a file of this name is read: its extension (after the last dot; none for a
// name without a dot, one whose only dot leads it, and "..") is on the list in any case.
bool is_pii_candidate_name(std::string_view name);

// The matches of one open file, read as the scanner reads it.
std::vector<PiiMatch> scan_pii_stream(const platform::ReadHandle& file);

ForensicResult<ReadStats> collect_pii_matches(const platform::Context& ports,
                                              const CollectContext& context, RecordSink& sink);

std::shared_ptr<const ArtifactCollector> make_pii_collector();

}  // namespace corvantix::forensics
