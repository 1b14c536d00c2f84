#pragma once
// The forensic folder walk: the shortcut collector, the alternate-data-stream scanner
// and the personal-data scanner walk a folder this one way.
//
// - Depth first; the folder itself is the first item (depth 0), its entries follow in
//   the order the directory listing yields them, each folder before its contents, down
//   to `max_depth` levels below the folder.
// - Links are never followed: an entry for which is_link_or_reparse_point answers true
//   gives the warning "skipped reparse point: {path}" and is neither shown to the
//   caller nor entered. Folders on another volume than the walked one are not entered.
// - Before each item: once `max_entries` items have been visited the walk stops with
//   "stopped after visiting {max_entries} entries (MAX_FILES)", and once the clock
//   port's time reaches `deadline` with "stopped after {budget_ms} ms (timeout)"; both
//   mark the outcome truncated.
// - A folder that cannot be read is one item "walk error: {path}: {system text}"; the
//   walk goes on with the next item.
//
// Every other item is counted as visited and handed to `visit`, folders included; the
// caller decides what each yields. `visit` answers false to end the walk (a full sink):
// then the outcome is not marked truncated by the walk; the caller knows why it stopped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/context.h"
#include "platform/file_system.h"

namespace corvantix::forensics {

inline constexpr std::uint64_t kMaxWalkEntries = 100000;  // MAX_FILES
inline constexpr std::size_t kMaxWalkDepth = 8;

struct WalkLimits {
  platform::TimePoint deadline;
  std::uint64_t budget_ms = 0;  // what the timeout warning names
  std::uint64_t max_entries = kMaxWalkEntries;
  std::size_t max_depth = kMaxWalkDepth;
};

struct WalkEntry {
  std::string path;         // the walked folder's path joined with the names below it
  std::string name;         // the last component ("" for the walked folder itself)
  std::size_t depth = 0;    // 0 for the walked folder
  platform::FileInfo info;  // of the entry itself, links not followed
};

struct WalkOutcome {
  std::vector<std::string> warnings;  // in the order they arose
  std::uint64_t visited = 0;
  bool truncated = false;  // stopped by max_entries or the deadline
  bool stopped_by_caller = false;
};

WalkOutcome walk_forensic_folder(const platform::Context& ctx, const std::string& folder,
                                 const WalkLimits& limits,
                                 const std::function<bool(const WalkEntry&)>& visit);

}  // namespace corvantix::forensics
