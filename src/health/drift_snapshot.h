#pragma once
// Drift snapshots: what is installed and configured at one moment (programs, startup
// entries, services, scheduled tasks, driver packages), one line of text per item, kept
// as one JSON file per snapshot in the data folder's "drift". Two snapshots compare as
// sets of lines per category. Nothing is kept in memory; every call reads the folder.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "apps/installed_app.h"
#include "core/result.h"
#include "drivers/driver_store.h"
#include "platform/context.h"
#include "startup/startup_entries.h"
#include "wire/record.h"

namespace corvantix::health {

struct DriftSnapshot {
  std::string timestamp;
  std::vector<std::string> apps;
  std::vector<std::string> startup;
  std::vector<std::string> services;
  std::vector<std::string> tasks;
  std::vector<std::string> drivers;
  bool operator==(const DriftSnapshot&) const = default;
};

struct DriftSnapshotSummary {
  std::string timestamp;
  std::string file;
  std::uint64_t apps = 0;
  std::uint64_t startup = 0;
  std::uint64_t services = 0;
  std::uint64_t tasks = 0;
  std::uint64_t drivers = 0;
  bool operator==(const DriftSnapshotSummary&) const = default;
};

struct DriftDiff {
  std::string before;
  std::string after;
  std::vector<std::string> apps_added, apps_removed;
  std::vector<std::string> startup_added, startup_removed;
  std::vector<std::string> services_added, services_removed;
  std::vector<std::string> tasks_added, tasks_removed;
  std::vector<std::string> drivers_added, drivers_removed;
  bool operator==(const DriftDiff&) const = default;
};

// The three listings a snapshot takes from other subsystems (tests hand in fakes).
// Services and tasks come from PowerShell through the context.
struct DriftSources {
  std::function<std::vector<apps::InstalledApp>()> apps;
  std::function<std::vector<startup::StartupEntry>()> startup;
  std::function<std::vector<drivers::DriverEntry>()> drivers;
};
DriftSources system_drift_sources(const platform::Context& ctx);

// The data folder (".\Corvantix" when unresolved) joined with "drift". Nothing created.
std::string drift_folder_path(const platform::Context& ctx);
// "snap-" + the stamp with ":" turned into "-" + ".json".
std::string drift_file_name(std::string_view stamp);

// The line forms: three parts joined by "|", an absent part empty.
std::string drift_app_line(const apps::InstalledApp& app);
std::string drift_startup_line(const startup::StartupEntry& entry);
std::string drift_driver_line(const drivers::DriverEntry& entry);
// PowerShell output split at line feeds, a carriage return before one dropped, each line
// trimmed, empty lines left out.
std::vector<std::string> drift_output_lines(std::string_view output);

// Writes the snapshot (creating the folder) and answers its summary; failures to create
// the folder or to write the file are ignored, the summary is the same.
DriftSnapshotSummary take_drift_snapshot(const platform::Context& ctx, const DriftSources& sources);

// Every "*.json" of the folder (the extension exactly in lower case) that decodes, newest
// stamp first (stable); bad files are skipped, a missing folder is an empty list.
std::vector<DriftSnapshotSummary> list_drift_snapshots(const platform::Context& ctx);

// All six keys required; other keys are ignored.
Result<DriftSnapshot> parse_drift_snapshot(std::string_view text);

struct NameListDiff {
  std::vector<std::string> added;    // distinct lines of after that before lacks
  std::vector<std::string> removed;  // distinct lines of before that after lacks
};
// Lines compare byte for byte; each list keeps the order of first appearance.
NameListDiff diff_name_lists(const std::vector<std::string>& before,
                             const std::vector<std::string>& after);

// None when either file cannot be read as UTF-8 or does not decode. Any readable
// snapshot file can be compared; the paths are not checked.
std::optional<DriftDiff> diff_drift_snapshots(const platform::Context& ctx,
                                              const std::string& before_file,
                                              const std::string& after_file);

// Removes `file` only when, with its "." and ".." resolved, it lies below the drift
// folder (names compared as Windows compares them) and is a regular file (never a folder
// or a link). True when it was removed. Writes no audit line: the command does.
bool delete_drift_snapshot(const platform::Context& ctx, const std::string& file);

}  // namespace corvantix::health

namespace corvantix::wire {

template <>
struct Record<health::DriftSnapshot> {
  using S = health::DriftSnapshot;
  static constexpr std::string_view name = "DriftSnapshot";
  static constexpr auto fields = std::make_tuple(
      field("timestamp", &S::timestamp), field("apps", &S::apps), field("startup", &S::startup),
      field("services", &S::services), field("tasks", &S::tasks), field("drivers", &S::drivers));
};

template <>
struct Record<health::DriftSnapshotSummary> {
  using S = health::DriftSnapshotSummary;
  static constexpr std::string_view name = "DriftSnapshotSummary";
  static constexpr auto fields = std::make_tuple(
      field("timestamp", &S::timestamp), field("file", &S::file), field("apps", &S::apps),
      field("startup", &S::startup), field("services", &S::services), field("tasks", &S::tasks),
      field("drivers", &S::drivers));
};

template <>
struct Record<health::DriftDiff> {
  using D = health::DriftDiff;
  static constexpr std::string_view name = "DriftDiff";
  static constexpr auto fields = std::make_tuple(
      field("before", &D::before), field("after", &D::after), field("appsAdded", &D::apps_added),
      field("appsRemoved", &D::apps_removed), field("startupAdded", &D::startup_added),
      field("startupRemoved", &D::startup_removed), field("servicesAdded", &D::services_added),
      field("servicesRemoved", &D::services_removed), field("tasksAdded", &D::tasks_added),
      field("tasksRemoved", &D::tasks_removed), field("driversAdded", &D::drivers_added),
      field("driversRemoved", &D::drivers_removed));
};

}  // namespace corvantix::wire
