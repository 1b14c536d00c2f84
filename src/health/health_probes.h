#pragma once
// The probe table: eleven probes in the order of the health screen, each one script and
// the reading of its output, and the default action a card gets when its probe set none.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "health/hardware_probes.h"
#include "health/health_metric.h"
#include "platform/context.h"

namespace corvantix::health {

struct HealthProbe {
  std::string_view id;  // also the name of its embedded script
  HealthMetric (*read)(ProbeOutput output);
};

// drives, smart, battery, memory, thermal, network, drivers, updates, reboot, defender,
// bsod.
const std::array<HealthProbe, 11>& health_probe_table();

// Runs the script of the probe `id` (its text is `script`) and answers what it printed,
// or none. The system's runs Windows PowerShell; tests and the test host answer
// recordings.
using ProbeScriptRunner =
    std::function<std::optional<std::string>(std::string_view id, std::string_view script)>;
ProbeScriptRunner system_probe_script_runner(const platform::Context& ctx);

// The probe's metric from its script's output, without the default action.
HealthMetric run_health_probe(const HealthProbe& probe, const ProbeScriptRunner& run);

// `metric` with the default action of its id when it carries none: always, except for
// "reboot" (only when the value starts with "Reboot") and for ids outside the table.
HealthMetric attach_health_action(HealthMetric metric);

}  // namespace corvantix::health
