/*
 * Records the state of a machine as lists of text lines, saves them as JSON and compares two such
 * files. Taking a snapshot calls the three sources, runs two scripts for services and tasks, and
 * writes one file named after the time stamp into the drift folder. Listing reads that folder
 * back, and diffing loads two files and compares them list by list, by whole lines only. Deleting
 * accepts only paths that resolve to below the drift folder. The files are the only state kept
 * between calls.
 */
#include "health/drift_snapshot.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "apps/uninstall_entries.h"
#include "common/data_dir.h"
#include "common/powershell_runner.h"
#include "core/text.h"
#include "core/winpath.h"
#include "health/report_scripts.h"
#include "health/utc_stamp.h"
#include "health/windows_names.h"

namespace corvantix::health {

namespace {

// Lines are compared as a whole, so a change in one part shows as one line removed and one added:
// "Tool|Acme|1.0" goes and "Tool|Acme|1.1" comes.
std::string drift_three_parts(std::string_view a, std::string_view b, std::string_view c) {
  std::string line(a);
  line += '|';
  line += b;
  line += '|';
  line += c;
  return line;
}

DriftSnapshotSummary drift_summary_of(const DriftSnapshot& snapshot, std::string file) {
  return {snapshot.timestamp,      std::move(file),          snapshot.apps.size(),
          snapshot.startup.size(), snapshot.services.size(), snapshot.tasks.size(),
          snapshot.drivers.size()};
}

// As a Windows path's extension: the text after the last "." of the name, none for a
// name that only begins with one.
bool drift_has_json_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // ".json" has its only dot at position 0 and is refused; the comparison is case-sensitive, so
  // "a.JSON" is refused too.
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

Result<DriftSnapshot> drift_read_file(const platform::Context& ctx, const std::string& path) {
  auto text = ctx.fs->read_file(path);
  if (!text) return std::move(text).take_error();
  // Checked before decoding, so bytes that are not UTF-8 never reach the parser.
  if (!is_valid_utf8(*text)) return make_error("not UTF-8");
  return parse_drift_snapshot(*text);
}

// The components with "." dropped and ".." taking away the one before it (never the
// first, which is the drive or the share).
std::vector<std::string> drift_resolved_components(std::string_view path) {
  std::vector<std::string> out;
  for (std::string& part : winpath::components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // "C:", "a", "..", "b" becomes "C:", "b"; a ".." straight after "C:" is ignored, so the path
      // cannot climb above its root.
      if (out.size() > 1) out.pop_back();
      continue;
    }
    out.push_back(std::move(part));
  }
  return out;
}

}  // namespace

// Nothing is read here: each source opens its registry or queries the driver store when it is
// called. Two of the lambdas hold the context by reference, so it must outlive the returned
// sources.
DriftSources system_drift_sources(const platform::Context& ctx) {
  return {
      [] {
        const std::unique_ptr<platform::Registry> registry = platform::make_system_registry();
        return apps::list_uninstall_entries(*registry);
      },
      [&ctx] {
        const std::unique_ptr<platform::Registry> registry = platform::make_system_registry();
        return startup::enumerate_startup_entries(ctx, *registry);
      },
      [&ctx] { return drivers::query_driver_store(ctx); },
  };
}

std::string drift_folder_path(const platform::Context& ctx) {
  return winpath::join(data_dir_or_fallback(ctx), "drift");
}

std::string drift_file_name(std::string_view stamp) {
  std::string name = "snap-";
  // A colon is not allowed in a Windows file name: the stamp "T03:04:05Z" gives
  // "snap-T03-04-05Z.json".
  for (char c : stamp) name += c == ':' ? '-' : c;
  return name + ".json";
}

std::string drift_app_line(const apps::InstalledApp& app) {
  return drift_three_parts(app.name, app.publisher.value_or(""), app.version.value_or(""));
}

std::string drift_startup_line(const startup::StartupEntry& entry) {
  return drift_three_parts(entry.name, entry.source_detail, entry.command.value_or(""));
}

std::string drift_driver_line(const drivers::DriverEntry& entry) {
  return drift_three_parts(entry.published_name, entry.original_name, entry.provider);
}

// Splits script output into trimmed lines and drops blank ones, so "a\r\n\r\n b" gives "a" and
// "b". Without the trimming, a change in padding alone would show up as drift.
std::vector<std::string> drift_output_lines(std::string_view output) {
  std::vector<std::string> lines;
  for (std::string& line : split_collect(output, '\n')) {
    if (line.ends_with('\r')) line.pop_back();
    std::string trimmed = trim_unicode(line);
    if (!trimmed.empty()) lines.push_back(std::move(trimmed));
  }
  return lines;
}

DriftSnapshotSummary take_drift_snapshot(const platform::Context& ctx,
                                         const DriftSources& sources) {
  DriftSnapshot snapshot;
  // Taken before the slower gathering, so the stamp marks the start of the snapshot; the file name
  // is derived from the same value.
  snapshot.timestamp = utc_stamp_now(*ctx.clock);
  for (const apps::InstalledApp& app : sources.apps()) {
    snapshot.apps.push_back(drift_app_line(app));
  }
  for (const startup::StartupEntry& entry : sources.startup()) {
    snapshot.startup.push_back(drift_startup_line(entry));
  }
  snapshot.services = drift_output_lines(run_powershell(ctx, drift_services_script()));
  snapshot.tasks = drift_output_lines(run_powershell(ctx, drift_tasks_script()));
  for (const drivers::DriverEntry& entry : sources.drivers()) {
    snapshot.drivers.push_back(drift_driver_line(entry));
  }
  const std::string folder = drift_folder_path(ctx);
  (void)ctx.fs->create_directories(folder);
  const std::string file = winpath::join(folder, drift_file_name(snapshot.timestamp));
  // Written where it stands: a later snapshot of the same second replaces it.
  (void)ctx.fs->write_file(file, wire::encode_pretty(snapshot));
  // Built from the snapshot in memory, so it tells what was gathered and not whether the write
  // succeeded.
  return drift_summary_of(snapshot, utf8_lossy(file));
}

std::vector<DriftSnapshotSummary> list_drift_snapshots(const platform::Context& ctx) {
  const std::string folder = drift_folder_path(ctx);
  auto entries = ctx.fs->list_dir(folder);
  // A folder that cannot be listed, for instance because no snapshot was taken yet, counts as
  // having none.
  if (!entries) return {};
  std::vector<DriftSnapshotSummary> out;
  for (const platform::DirEntry& entry : *entries) {
    if (!drift_has_json_extension(entry.name)) continue;
    const std::string path = winpath::join(folder, entry.name);
    auto snapshot = drift_read_file(ctx, path);
    // A JSON file that cannot be read or is no snapshot is passed over and does not spoil the
    // list.
    if (!snapshot) continue;
    out.push_back(drift_summary_of(*snapshot, path));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const DriftSnapshotSummary& a, const DriftSnapshotSummary& b) {
                     // Stamps are compared as text, which follows time only while they share one
                     // fixed-width format with the largest unit first. Equal stamps keep the
                     // folder's order.
                     return a.timestamp > b.timestamp;
                   });
  return out;
}

Result<DriftSnapshot> parse_drift_snapshot(std::string_view text) {
  return wire::decode_text<DriftSnapshot>(text);
}

// Compares the lists as sets but reports in list order. Before a, b, b and after b, c, c gives c
// added once and a removed; b is on both sides, and its changed count is no difference.
NameListDiff diff_name_lists(const std::vector<std::string>& before,
                             const std::vector<std::string>& after) {
  // The views point into the caller's strings, which outlive these local sets, so no line is
  // copied for the lookups.
  const std::set<std::string_view> in_before(before.begin(), before.end());
  const std::set<std::string_view> in_after(after.begin(), after.end());
  NameListDiff diff;
  std::set<std::string_view> taken;
  for (const std::string& line : after) {
    // insert answers false for a line already reported, which keeps duplicates out of the result.
    if (!in_before.contains(line) && taken.insert(line).second) diff.added.push_back(line);
  }
  taken.clear();
  for (const std::string& line : before) {
    if (!in_after.contains(line) && taken.insert(line).second) diff.removed.push_back(line);
  }
  return diff;
}

std::optional<DriftDiff> diff_drift_snapshots(const platform::Context& ctx,
                                              const std::string& before_file,
                                              const std::string& after_file) {
  auto before = drift_read_file(ctx, before_file);
  // One unreadable file ends the whole comparison: an empty side would make each line of the other
  // look added or removed.
  if (!before) return std::nullopt;
  auto after = drift_read_file(ctx, after_file);
  if (!after) return std::nullopt;
  DriftDiff diff;
  diff.before = before->timestamp;
  diff.after = after->timestamp;
  // Takes the earlier list first; swapping the two would exchange added and removed.
  auto one = [](const std::vector<std::string>& b, const std::vector<std::string>& a,
                std::vector<std::string>& added, std::vector<std::string>& removed) {
    NameListDiff d = diff_name_lists(b, a);
    added = std::move(d.added);
    removed = std::move(d.removed);
  };
  one(before->apps, after->apps, diff.apps_added, diff.apps_removed);
  one(before->startup, after->startup, diff.startup_added, diff.startup_removed);
  one(before->services, after->services, diff.services_added, diff.services_removed);
  one(before->tasks, after->tasks, diff.tasks_added, diff.tasks_removed);
  one(before->drivers, after->drivers, diff.drivers_added, diff.drivers_removed);
  return diff;
}

// Resolves "." and ".." in both paths first, then requires the target to begin with all components
// of the drift folder. With the folder C:\data\drift, the target C:\data\drift\..\x.json resolves
// to C:\data\x.json and is refused. False also stands for a file that is missing or could not be
// removed.
bool delete_drift_snapshot(const platform::Context& ctx, const std::string& file) {
  const std::vector<std::string> folder = drift_resolved_components(drift_folder_path(ctx));
  const std::vector<std::string> target = drift_resolved_components(file);
  // An empty folder path would let the loop below accept each target, and a shorter target would
  // be indexed past its end.
  if (folder.empty() || target.size() < folder.size()) return false;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    // Whole components are compared, so a sibling folder "drift2" does not pass as "drift".
    if (!windows_names_equal(folder[i], target[i])) return false;
  }
  // The folder as this program spells it, then the rest of the target.
  std::string resolved = drift_folder_path(ctx);
  for (std::size_t i = folder.size(); i < target.size(); ++i) {
    resolved = winpath::join(resolved, target[i]);
  }
  // The folder itself passes the test above: only a regular file goes, never recursively.
  auto info = ctx.fs->lstat(resolved);
  // lstat describes a link itself and not what it points to, so a link is recognised and left
  // alone.
  if (!info || info->is_dir || info->is_symlink) return false;
  return static_cast<bool>(ctx.fs->remove_file(resolved));
}

}  // namespace corvantix::health
