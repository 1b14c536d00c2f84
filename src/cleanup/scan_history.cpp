/*
 * Keeps the scan runs in a file that is read whole and rewritten whole. An append reads the old
 * runs, adds its own at the end, trims the oldest and hands the complete text to
 * write_json_atomic. Listing goes through the same reader, so a line that does not decode is
 * missing from the list and is gone from the file after the next append.
 */
#include "cleanup/scan_history.h"

#include "cleanup/audit_log.h"
#include "common/atomic_json.h"
#include "common/data_dir.h"
#include "core/text.h"
#include "core/winpath.h"

namespace corvantix::cleanup {

std::string scan_history_path(const platform::Context& ctx) {
  const std::string data = data_dir_or_fallback(ctx);
  return winpath::join_all(data, "history", "scans.jsonl");
}

std::vector<ScanRun> read_scan_history(const platform::Context& ctx, const std::string& path) {
  auto text = ctx.fs->read_file(path);
  if (!text) return {};
  std::vector<ScanRun> runs;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without a newline still counts: find gives npos, the line takes all that is left
    // and the empty rest ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // One damaged line costs that line only, not every run recorded after it.
    if (!is_valid_utf8(line) || trim_ascii(line).empty()) continue;
    auto run = wire::decode_text<ScanRun>(line);
    if (run) runs.push_back(std::move(*run));
  }
  return runs;
}

std::string serialize_scan_run(const ScanRun& run) { return wire::encode(run); }

Status append_scan_run(const platform::Context& ctx, const platform::ProcessLocks& locks,
                       const ScanRun& run) {
  const std::string path = scan_history_path(ctx);
  if (Status made = ctx.fs->create_directories(winpath::parent(path)); !made) {
    return make_error(made.error());
  }
  // Appends take the mutex first and the file lock second; keeping to one order stops two of them
  // from waiting on each other.
  std::lock_guard in_process(scan_history_lock());
  auto across_processes = locks.acquire(path);
  if (!across_processes) return make_error("lock " + path + ": " + across_processes.error());

  std::vector<ScanRun> runs = read_scan_history(ctx, path);
  runs.push_back(run);
  if (runs.size() > kScanHistoryCapacity) {
    // With 201 runs, 201 - 200 = 1 is erased from the front; an overlong file shrinks to 200 in
    // one append.
    runs.erase(runs.begin(),
               runs.begin() + static_cast<std::ptrdiff_t>(runs.size() - kScanHistoryCapacity));
  }
  std::string text;
  for (const ScanRun& r : runs) text += serialize_scan_run(r) + "\n";
  return write_json_atomic(ctx, path, text);
}

Status append_scan_run(const platform::Context& ctx, const ScanRun& run) {
  return append_scan_run(ctx, system_process_locks(), run);
}

std::vector<ScanRun> list_scan_runs(const platform::Context& ctx, std::uint64_t limit) {
  std::vector<ScanRun> runs = read_scan_history(ctx, scan_history_path(ctx));
  // The check keeps the subtraction from wrapping. 5 runs with a limit of 2 lose the first 3.
  if (runs.size() > limit) {
    runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() - limit));
  }
  return runs;
}

Status delete_scan_history(const platform::Context& ctx) {
  const std::string path = scan_history_path(ctx);
  if (!ctx.fs->exists(path)) return Status::success();
  if (Status removed = ctx.fs->remove_file(path); !removed) return make_error(removed.error());
  return Status::success();
}

std::mutex& scan_history_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace corvantix::cleanup
