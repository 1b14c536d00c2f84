/*
 * Turns the names and file times in the Prefetch folder listing into one record per program.
 * collect_executed_programs filters each entry with is_prefetch_file_name, splits it with
 * parse_prefetch_name and hands the built record to the sink, in listing order. The filter has to
 * come first, because the parser cuts off three characters without looking at them. A missing
 * right or a sink failure ends the run with an error, while an unreadable folder or an odd name
 * only adds a warning.
 */
#include "forensics/prefetch_collector.h"

#include <algorithm>
#include <utility>

#include "core/text.h"
#include "core/winpath.h"
#include "forensics/collector_support.h"

namespace corvantix::forensics {

namespace {

constexpr std::string_view kPrefetchKind = "prefetch-entry";

bool is_hash(std::string_view text) {
  if (text.size() != 8) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// The file's last-write time stands in for the last run, and its creation time for the first
// observation. The id joins program and hash, as in "prefetch:NOTEPAD.EXE-1A2B3C4D", so the same
// program name under two hashes gives two ids.
ArtifactRecord prefetch_record(const PrefetchName& name, const std::string& path,
                               const platform::FileInfo& info) {
  const UtcTime written = UtcTime::from_system(info.modified);
  const UtcTime created = UtcTime::from_system(info.created);
  ArtifactRecord r;
  r.record_id = "prefetch:" + name.program + "-" + name.hash;
  r.artifact_id = kPrefetchCollectorId;
  r.record_kind = kPrefetchKind;
  r.primary = name.program;
  r.secondary = name.hash;
  r.timeline_ts = written;
  r.timeline_ts_kind = TimelineKind::last_run;
  r.timestamps["first_observed"] = created;
  r.timestamps["last_run"] = written;
  auto add = [&r](const char* key, FieldValue value, Redaction redaction) {
    r.fields.push_back(ArtifactField{key, std::move(value), redaction});
  };
  add("executable", name.program, Redaction::public_value);
  add("path_hash", HashText{name.hash}, Redaction::public_value);
  add("prefetch_path", PathValue::from_text(path), Redaction::path);
  add("size_bytes", static_cast<std::int64_t>(info.size), Redaction::public_value);
  add("last_run_approx", written, Redaction::public_value);
  add("first_observed", created, Redaction::public_value);
  return r;
}

}  // namespace

// The comparison is case-sensitive, so "A.PF" is passed over, and so is a bare ".pf", whose only
// dot leads it. Names that are not valid UTF-8 are dropped here and never reach a record or a
// warning.
bool is_prefetch_file_name(std::string_view name) {
  if (name == ".." || !is_valid_utf8(name)) return false;
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "pf";
}

std::optional<PrefetchName> parse_prefetch_name(std::string_view name) {
  // Guards the subtraction below, which would wrap for a shorter name.
  if (name.size() < 3) return std::nullopt;
  const std::string_view stem = name.substr(0, name.size() - 3);
  // The last dash separates the hash, since a program name may contain dashes itself:
  // "MY-APP.EXE-1a2b3c4d.pf" gives "MY-APP.EXE" and "1A2B3C4D". A dash in first place would leave
  // the program empty and is refused.
  const std::size_t dash = stem.rfind('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  const std::string_view hash = stem.substr(dash + 1);
  if (!is_hash(hash)) return std::nullopt;
  return PrefetchName{std::string(stem.substr(0, dash)), ascii_upper(hash)};
}

ForensicResult<ReadStats> collect_executed_programs(const platform::Context& ports,
                                                    const CollectContext& context,
                                                    RecordSink& sink) {
  const RunStart started = run_start();
  if (!context.elevated) return ForensicError::admin_required(std::string(kPrefetchCollectorId));
  ReadStats stats;
  // Captures stats by reference, so each return reports the counts and warnings as they stand at
  // that moment.
  auto finish = [&] { return finished_stats(stats, started); };
  const std::string folder =
      winpath::join(ports.env->get("SystemRoot").value_or("C:\\Windows"), "Prefetch");
  stats.scanned_sources = 1;
  const std::uint64_t limit = std::min(context.limits.max_records, kPrefetchMaxRecords);

  auto listed = ports.fs->list_dir(folder);
  if (!listed) {
    // A folder that cannot be listed still gives a successful result, with no records and this
    // warning.
    stats.warnings.push_back("read prefetch dir " + folder + ": " + listed.error());
    return finish();
  }
  const std::vector<platform::DirEntry>& entries = *listed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const platform::DirEntry& entry = entries[i];
    if (!is_prefetch_file_name(entry.name)) continue;
    const std::optional<PrefetchName> name = parse_prefetch_name(entry.name);
    if (!name) {
      stats.warnings.push_back("unparseable prefetch name: " + entry.name);
      continue;
    }
    ForensicStatus refused =
        sink.emit(prefetch_record(*name, winpath::join(folder, entry.name), entry.info));
    if (refused) {
      // The sink's own limit is a normal end: the records already accepted stand and the result is
      // marked truncated. Any other refusal fails the whole run.
      if (refused->kind() != ForensicError::Kind::limit_reached) return std::move(*refused);
      stats.truncated = true;
      return finish();
    }
    // Counted only after the sink has accepted the record, so skipped and refused entries do not
    // use up the limit.
    if (++stats.emitted_records == limit) {
      // Full: truncated only when the listing holds one more entry, whatever its name.
      stats.truncated = i + 1 < entries.size();
      return finish();
    }
  }
  return finish();
}

std::shared_ptr<const ArtifactCollector> make_prefetch_collector() {
  // The lambda captures nothing and takes its ports from the context of each run, so it carries no
  // state between runs.
  return make_collector(kPrefetchCollectorId, ArtifactCategory::execution, true,
                        [](const CollectContext& context, RecordSink& sink) {
                          return collect_executed_programs(ports_of(context), context, sink);
                        });
}

}  // namespace corvantix::forensics
