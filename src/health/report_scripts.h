#pragma once
// The scripts of the drift snapshot, the boot report and the restore point, carried
// inside the executable (generated at build time from src/health/report_scripts/<name>.ps1
// by cmake/embedded_scripts.cmake). The probes' own scripts are in probe_scripts.h.
#include <string_view>

namespace corvantix::health {

// One line per service: Name|DisplayName|StartType, UTF-8.
std::string_view drift_services_script();
// One line per scheduled task: TaskPath and TaskName|State|Author, UTF-8.
std::string_view drift_tasks_script();
// One JSON object {"events":[...],"deg":[...]} from the Diagnostics-Performance log.
std::string_view boot_report_script();
// Prints "OK" or "ERR: <message>"; the text 'DESCRIPTION' (quotes included) stands where
// the quoted description goes.
std::string_view restore_point_script();

}  // namespace corvantix::health
