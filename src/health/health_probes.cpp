/*
 * Ties each probe's id to its reader, runs its script and adds the button the card suggests. The
 * id is the key throughout: it selects the script, and the metric's own id later selects the
 * default action. Running a probe and attaching the action are separate calls, the second working
 * on the finished metric.
 */
#include "health/health_probes.h"

#include "elevated/health_shell.h"
#include "health/probe_runner.h"
#include "health/probe_scripts.h"
#include "health/system_probes.h"

namespace corvantix::health {

const std::array<HealthProbe, 11>& health_probe_table() {
  // A new probe needs the array size raised here and in the return type, a script under the same
  // id and, if wanted, a branch in default_action.
  static const std::array<HealthProbe, 11> table = {{
      {"drives", read_drives_metric},
      {"smart", read_smart_metric},
      {"battery", read_battery_metric},
      {"memory", read_memory_metric},
      {"thermal", read_thermal_metric},
      {"network", read_network_metric},
      {"drivers", read_drivers_metric},
      {"updates", read_updates_metric},
      {"reboot", read_reboot_metric},
      {"defender", read_defender_metric},
      {"bsod", read_bsod_metric},
  }};
  return table;
}

ProbeScriptRunner system_probe_script_runner(const platform::Context& ctx) {
  // The context is captured by reference and must outlive the runner. The id is ignored here, but
  // lets another runner choose its answer by probe.
  return
      [&ctx](std::string_view, std::string_view script) { return run_probe_script(ctx, script); };
}

HealthMetric run_health_probe(const HealthProbe& probe, const ProbeScriptRunner& run) {
  const std::optional<std::string> output = run(probe.id, probe_script(probe.id));
  if (!output) return probe.read(std::nullopt);
  // The reader gets a view into the local output string, valid just for this call.
  return probe.read(std::string_view(*output));
}

namespace {

std::optional<HealthAction> default_action(const HealthMetric& metric) {
  const std::string& id = metric.id;
  if (id == "drives") return make_uri_action("Open Storage Settings", "ms-settings:storagesense");
  if (id == "smart")
    return make_shell_action("Run a read-only disk check on C:", disk_check_target('C'));
  if (id == "battery") return make_uri_action("Battery Settings", "ms-settings:batterysaver");
  if (id == "memory") return make_shell_action("Open Task Manager", "taskmgr");
  if (id == "thermal") return make_shell_action("Open Performance Monitor", "perfmon.exe");
  if (id == "network")
    return make_uri_action("Open Network Settings", "ms-settings:network-status");
  if (id == "drivers") {
    return make_uri_action("Open Windows Update (driver fixes)", "ms-settings:windowsupdate");
  }
  if (id == "updates") return make_uri_action("Open Windows Update", "ms-settings:windowsupdate");
  if (id == "reboot") {
    // Depends on the wording of the reboot card: a value that does not begin with "Reboot" gets no
    // restart button.
    if (!metric.value.starts_with("Reboot")) return std::nullopt;
    return make_shell_action("Restart now\xE2\x80\xA6", std::string(elevated::kRestartTarget));
  }
  if (id == "defender") return make_uri_action("Open Windows Security", "windowsdefender:");
  if (id == "bsod") return make_shell_action("Open Reliability Monitor", "perfmon.exe /rel");
  return std::nullopt;
}

}  // namespace

HealthMetric attach_health_action(HealthMetric metric) {
  // An action set by the reader is kept, so a disk check for D: is not replaced by the default for
  // C:.
  if (!metric.action) metric.action = default_action(metric);
  return metric;
}

}  // namespace corvantix::health
