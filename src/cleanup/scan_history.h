#pragma once
// The scan history: a short summary of each scan run, oldest first, at most the newest
// 200, one compact JSON object per line in "history\scans.jsonl" in the data folder.
//
// Runs arrive from the page (record_scan_run) and from pipeline runs, also of another
// process (a scheduled run), and each append rewrites the whole file from what it read.
// The read-extend-rewrite is therefore held under a process-wide lock and the file's
// cross-process lock, so two appends at once keep both runs.
#include <cstdint>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "platform/context.h"
#include "platform/process_lock.h"
#include "wire/record.h"
#include "wire/time_text.h"

namespace corvantix::cleanup {

inline constexpr std::size_t kScanHistoryCapacity = 200;

struct ScanRun {
  wire::TimePoint ts{};  // UTC; read from any RFC 3339 offset, written with "Z"
  std::uint32_t modules_run = 0;
  std::uint32_t total_items = 0;
  std::uint64_t total_bytes = 0;
  std::uint32_t deleted_items = 0;
  std::uint64_t deleted_bytes = 0;
  std::uint64_t duration_ms = 0;
  std::string source;  // "smart", "smart-clean", "pipeline:<id>"; empty when missing

  bool operator==(const ScanRun&) const = default;
};

// The data folder (".\Corvantix" when it cannot be resolved) joined with "history" and
// "scans.jsonl"; nothing created.
std::string scan_history_path(const platform::Context& ctx);

// The runs of the file, in file order. A missing or unreadable file gives none; a line
// that is empty, white space, not UTF-8 or not a valid run is skipped on its own.
std::vector<ScanRun> read_scan_history(const platform::Context& ctx, const std::string& path);

// The compact JSON text of one run, keys in declared order.
std::string serialize_scan_run(const ScanRun& run);

// Adds the run at the end and keeps the newest 200, rewriting the file through
// "scans.jsonl.tmp" (errors of write_json_atomic; the system's text when the folder
// cannot be created, "lock <path>: " and the text when the lock cannot be had).
Status append_scan_run(const platform::Context& ctx, const platform::ProcessLocks& locks,
                       const ScanRun& run);
// The same with the system's cross-process locks.
Status append_scan_run(const platform::Context& ctx, const ScanRun& run);

// The newest `limit` runs, oldest of them first; 0 gives none.
std::vector<ScanRun> list_scan_runs(const platform::Context& ctx, std::uint64_t limit);

// Deletes "scans.jsonl" when it exists (the system's text when that fails).
Status delete_scan_history(const platform::Context& ctx);

// Serialises appends within this process.
std::mutex& scan_history_lock();

}  // namespace corvantix::cleanup

namespace corvantix::wire {

template <>
struct Record<cleanup::ScanRun> {
  static constexpr std::string_view name = "ScanRun";
  static constexpr auto fields = std::make_tuple(
      field("ts", &cleanup::ScanRun::ts), field("modulesRun", &cleanup::ScanRun::modules_run),
      field("totalItems", &cleanup::ScanRun::total_items),
      field("totalBytes", &cleanup::ScanRun::total_bytes),
      field("deletedItems", &cleanup::ScanRun::deleted_items),
      field("deletedBytes", &cleanup::ScanRun::deleted_bytes),
      field("durationMs", &cleanup::ScanRun::duration_ms),
      defaulted_field("source", &cleanup::ScanRun::source));
  // A line or argument that gives any key twice is refused, an unknown one included.
  static constexpr bool refuse_repeated_keys = true;
};

}  // namespace corvantix::wire
