/*
 * Builds the task list from constants and derives the lookup by id and the worker's shorter list
 * from it. Nothing is cached, so each caller owns its list and may move strings out of it. The
 * search repair is the one command put together at run time, from a script that is trimmed and
 * quoted.
 */
#include "maintenance/maintenance_task.h"

#include "core/text.h"
#include "maintenance/maintenance_scripts.h"
#include "platform/process.h"

namespace corvantix::maintenance {

namespace {

// One element per code point: {0x1F6E0, 0xFE0F} is a single symbol followed by the selector that
// asks for its emoji form.
std::string icon(std::vector<char32_t> code_points) { return string_from_chars(code_points); }

}  // namespace

std::vector<MaintenanceTask> maintenance_task_catalog() {
  // The values follow the member order of MaintenanceTask, and the first five are all strings, so
  // a swapped pair compiles. The script is trimmed before quoting because a line break at its end
  // would cut the cmd line. In net-renew the quotes keep "&&" from the outer cmd: it starts a
  // second cmd, which runs the renew only if the release succeeded.
  return {
      {"dism-restorehealth", "DISM RestoreHealth", icon({0x1F6E0, 0xFE0F}),
       "Repairs the Windows component store. Can take 5-15 minutes.",
       "DISM.exe /Online /Cleanup-Image /RestoreHealth", true, "Repair", "low"},
      {"sfc-scan", "SFC Scan", icon({0x1F50D}), "Scans + repairs protected system files.",
       "sfc.exe /scannow", true, "Repair", "low"},
      {"chkdsk-c", "Check Disk (C:)", icon({0x1F4BE}), "Read-only filesystem check on C:.",
       "chkdsk.exe C: /scan", true, "Repair", "low"},
      {"storage-cleanup", "Storage Cleanup", icon({0x1F9F9}),
       "Cleans component store backups (irreversible).",
       "DISM.exe /Online /Cleanup-Image /StartComponentCleanup /ResetBase", true, "Cache", "high"},
      {"dism-soft-cleanup", "Component Store Cleanup", icon({0x1F4E6}),
       "Removes superseded WinSxS components. Reversible - past updates can still be "
       "uninstalled.",
       "DISM.exe /Online /Cleanup-Image /StartComponentCleanup", true, "Cache", "medium"},
      {"dism-analyze", "Analyze Component Store", icon({0x1F4CA}),
       "Read-only - reports the size of WinSxS and how much can be reclaimed.",
       "DISM.exe /Online /Cleanup-Image /AnalyzeComponentStore", true, "Cache", "low"},
      {"trim-volumes", "Optimize / TRIM volumes", icon({0x26A1}),
       "Issues TRIM on SSDs and defrags HDDs.", "defrag.exe /C /O", true, "Repair", "low"},
      {"repair-search", "Rebuild Search Index", icon({0x1F50E}),
       "Resets Windows Search and rebuilds index in background.",
       "powershell -NoProfile -Command " +
           platform::quote_windows_arg(trim_unicode(repair_search_script())),
       true, "Repair", "medium"},
      {"net-flushdns", "Flush DNS Cache", icon({0x1F310}), "Clears DNS resolver cache.",
       "ipconfig.exe /flushdns", false, "Network", "low"},
      {"net-renew", "Release / Renew IP", icon({0x1F501}), "Releases and renews DHCP lease.",
       "cmd /c \"ipconfig /release && ipconfig /renew\"", true, "Network", "medium"},
      {"net-winsock", "Reset Winsock", icon({0x1F527}),
       "Resets the Winsock catalog. Reboot recommended after.", "netsh.exe winsock reset", true,
       "Network", "medium"},
      {"net-tcpip", "Reset TCP/IP Stack", icon({0x1F50C}),
       "Reverts the TCP/IP stack to default. Reboot recommended after.", "netsh.exe int ip reset",
       true, "Network", "high"},
  };
}

std::optional<MaintenanceTask> find_maintenance_task(std::string_view id) {
  for (MaintenanceTask& task : maintenance_task_catalog()) {
    // `task` is a reference, so without the move the return would copy every string; the temporary
    // list is still alive here.
    if (task.id == id) return std::move(task);
  }
  return std::nullopt;
}

elevated::MaintenanceCatalogue worker_maintenance_catalogue() {
  // Captures nothing, so the function can be kept and called at any time; each call builds the
  // list anew.
  return [] {
    std::vector<elevated::MaintenanceCommand> out;
    for (MaintenanceTask& task : maintenance_task_catalog()) {
      out.push_back({std::move(task.id), std::move(task.command)});
    }
    return out;
  };
}

}  // namespace corvantix::maintenance
