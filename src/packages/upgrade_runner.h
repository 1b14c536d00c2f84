#pragma once
// Upgrades one listed package through its manager (winget, scoop or npm) as a hidden
// child, each line of its standard output sent as "upd://line" while it runs and the
// ToolRunResult as "upd://done" once it has ended. The child's process is kept in the
// process-wide UpgradeCancelTable under the run's task id, so a cancel can kill its
// whole tree.
//
// A scoop or npm id reaches PowerShell in the environment variable
// CORVANTIX_PACKAGE_ID, never inside the command text, and an id that begins with "-"
// is refused for every manager, so no id can become an option of the manager.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "maintenance/maintenance_events.h"
#include "maintenance/tool_cancel_table.h"
#include "maintenance/tool_run_result.h"
#include "platform/context.h"

namespace corvantix::packages {

inline constexpr std::string_view kUpgradeLineEvent = "upd://line";
inline constexpr std::string_view kUpgradeDoneEvent = "upd://done";
inline constexpr std::string_view kPackageIdVariable = "CORVANTIX_PACKAGE_ID";

using UpgradeProcessEntry = maintenance::ToolProcessEntry;
using UpgradeCancelTable = maintenance::ToolCancelTable;

// The process's table of running upgrades.
UpgradeCancelTable& upgrade_cancel_table();

struct UpgradePorts {
  const platform::ProcessLauncher& processes;
  // winget's full path, or nothing when it is not to be found.
  std::function<std::optional<std::string>()> winget;
  std::string powershell;  // Windows PowerShell's full path
  UpgradeCancelTable& table;
  maintenance::EventEmitter emit;
};

// winget.exe from PATH, powershell.exe of the system folder, the process's table.
UpgradePorts system_upgrade_ports(const platform::Context& ctx, maintenance::EventEmitter emit);

// "winget" -> the id itself, "scoop" -> "scoop::" + id, "npm" -> "npm::" + id.
std::string upgrade_task_id(std::string_view source, std::string_view id);

// The whole run. Errors: "unknown source: " + source, "rejected unsafe package id: " +
// id (both before any event), or the system's text when the child cannot be started
// (after the "info" line, and no "upd://done").
Result<maintenance::ToolRunResult> run_package_upgrade(const UpgradePorts& ports,
                                                       const std::string& source,
                                                       const std::string& id);

// True when a run of `task_id` was found and its tree killed (a run without a process id
// counts as reached); its result then says cancelled. False for an unknown id or a kill
// that failed.
bool cancel_package_upgrade(UpgradeCancelTable& table, std::string_view task_id);

}  // namespace corvantix::packages
