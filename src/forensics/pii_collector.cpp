#include "forensics/pii_collector.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "core/text.h"
#include "core/winpath.h"
#include "forensics/collector_support.h"
#include "forensics/folder_walk.h"
#include "forensics/scanner_scope.h"
#include "modules/scan_workers.h"
#include "platform/file_kind.h"

namespace corvantix::forensics {

namespace {

constexpr std::string_view kPiiRecordKind = "pii-match";
// Files searched at once: enough for every worker, few enough that a full sink wastes
// little.
constexpr std::size_t kPiiBatchFiles = 64;
// Lines searched together for the patterns they hold: big enough that one pass pays,
// small enough that a pattern found once is tried on few lines.
constexpr std::size_t kPiiBlockBytes = 4096;

// The last-write time in whole seconds; the start of 1970 when it cannot be read or
// lies before it.
UtcTime pii_observed_time(const platform::FileSystem& fs, const std::string& path) {
  auto info = fs.stat(path);
  if (!info) return UtcTime{};
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(info->modified.time_since_epoch()).count();
  if (seconds < 0) return UtcTime{};
  return UtcTime::from_parts(seconds, 0).value_or(UtcTime{});
}

ArtifactRecord pii_record(const std::string& path, const PiiMatch& match, UtcTime observed) {
  ArtifactRecord r;
  const std::string_view kind = pii_kind_text(match.kind);
  const std::string line = std::to_string(match.line);
  r.record_id = "pii-scanner::" + path + "::" + line + "::" + std::string(kind);
  r.artifact_id = kPiiCollectorId;
  r.record_kind = kPiiRecordKind;
  r.timeline_ts = observed;
  r.timeline_ts_kind = TimelineKind::observed;
  r.timestamps["observed"] = observed;
  const std::string name = winpath::file_name(path);
  r.primary = name.empty() ? path : name;
  r.secondary = std::string(kind) + " \u00b7 line " + line;
  r.fields.push_back({"kind", std::string(kind), Redaction::public_value});
  r.fields.push_back({"path", PathValue::from_text(path), Redaction::path});
  r.fields.push_back({"line", static_cast<std::int64_t>(match.line), Redaction::public_value});
  r.fields.push_back({"preview", match.preview, Redaction::user_text});
  r.fields.push_back(
      {"matchLength", static_cast<std::int64_t>(match.match_length), Redaction::public_value});
  return r;
}

}  // namespace

bool is_pii_candidate_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return false;
  const std::string_view ext = name.substr(dot + 1);
  return std::any_of(kPiiExtensions.begin(), kPiiExtensions.end(), [ext](std::string_view e) {
    return e.size() == ext.size() && eq_ignore_ascii_case(e, ext);
  });
}

std::vector<PiiMatch> scan_pii_stream(const platform::ReadHandle& file) {
  std::vector<PiiMatch> matches;
  std::string line;
  bool too_long = false;
  std::uint64_t line_number = 0;
  std::uint64_t offset = 0;
  // Lines are searched a block at a time for which patterns occur at all; each line then
  // tries only those, in the order and with the results of trying all nine.
  std::string block;
  std::vector<std::pair<std::uint64_t, std::size_t>> block_lines;  // number, end in block
  auto flush = [&] {
    const std::uint32_t present = block_lines.empty() ? 0 : pii_patterns_in(block);
    for (std::size_t i = 0, begin = 0; present != 0 && i < block_lines.size(); ++i) {
      const auto [number, end] = block_lines[i];
      scan_pii_line(std::string_view(block).substr(begin, end - begin), number, matches, present);
      begin = end;
    }
    block.clear();
    block_lines.clear();
  };
  auto finish_line = [&] {
    ++line_number;
    if (!too_long && line.find('\0') == std::string::npos && is_valid_utf8(line)) {
      block += line;
      block_lines.emplace_back(line_number, block.size());
      if (block.size() >= kPiiBlockBytes) flush();
    }
    line.clear();
    too_long = false;
  };
  while (offset < kPiiMaxFileBytes && matches.size() < kMaxPiiMatchesPerFile) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(kPiiReadBuffer, kPiiMaxFileBytes - offset));
    auto chunk = file.read_at(offset, want);
    if (!chunk || chunk->empty()) break;
    offset += chunk->size();
    std::string_view rest = *chunk;
    while (!rest.empty() && matches.size() < kMaxPiiMatchesPerFile) {
      const std::size_t lf = rest.find('\n');
      const std::size_t take = lf == std::string_view::npos ? rest.size() : lf + 1;
      // A line over the bound is only counted: its bytes are not kept.
      if (!too_long && line.size() + take > kPiiMaxLineBytes) {
        too_long = true;
        line.clear();
      }
      if (!too_long) line.append(rest.substr(0, take));
      rest.remove_prefix(take);
      if (lf != std::string_view::npos) finish_line();
    }
  }
  if ((!line.empty() || too_long) && matches.size() < kMaxPiiMatchesPerFile) finish_line();
  flush();
  return matches;
}

ForensicResult<ReadStats> collect_pii_matches(const platform::Context& ports,
                                              const CollectContext& context, RecordSink& sink) {
  const platform::TimePoint started = ports.clock->now();
  auto finished = [&](ReadStats& stats) -> ForensicResult<ReadStats> {
    stats.duration_ms = elapsed_ms(*ports.clock, started);
    return std::move(stats);
  };
  ReadStats stats;
  stats.scanned_sources = 1;
  std::vector<std::string> files;
  ForensicStatus refused = walk_scanner_folder(
      ports, context, kPiiCollectorId, "Documents", stats, [&](const WalkEntry& entry) {
        if (platform::is_regular_file(entry.info) && is_pii_candidate_name(entry.name))
          files.push_back(entry.path);
        return true;
      });
  if (refused) return std::move(*refused);

  // The files are read and searched on the scan workers a batch at a time; their
  // warnings and records then follow here in the walk's order.
  struct Scanned {
    std::optional<std::string> error;  // the file could not be opened
    std::vector<PiiMatch> matches;
  };
  for (std::size_t start = 0; start < files.size(); start += kPiiBatchFiles) {
    const std::size_t count = std::min(kPiiBatchFiles, files.size() - start);
    std::vector<Scanned> scanned(count);
    parallel_for_each_index(count, [&](std::size_t i) {
      auto file = ports.fs->open_read(files[start + i]);
      if (!file) {
        scanned[i].error = file.error();
        return;
      }
      if ((*file)->size() > kPiiMaxFileBytes) return;
      scanned[i].matches = scan_pii_stream(**file);
    });
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& path = files[start + i];
      if (scanned[i].error) {
        stats.warnings.push_back(path + ": " + *scanned[i].error);
        continue;
      }
      const std::vector<PiiMatch>& matches = scanned[i].matches;
      if (matches.empty()) continue;
      const UtcTime observed = pii_observed_time(*ports.fs, path);
      bool full = false;
      for (const PiiMatch& match : matches) {
        if (ForensicStatus refused = sink.emit(pii_record(path, match, observed))) {
          if (refused->kind() != ForensicError::Kind::limit_reached) return std::move(*refused);
          stats.truncated = true;
          full = true;
          break;
        }
        ++stats.emitted_records;
      }
      if (full) return finished(stats);
    }
  }
  return finished(stats);
}

std::shared_ptr<const ArtifactCollector> make_pii_collector() {
  return make_collector(kPiiCollectorId, ArtifactCategory::filesystem, false,
                        [](const CollectContext& context, RecordSink& sink) {
                          return collect_pii_matches(ports_of(context), context, sink);
                        });
}

}  // namespace corvantix::forensics
