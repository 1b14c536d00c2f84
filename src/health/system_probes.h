#pragma once
// What the five system probes make of their script's output (none: the script gave
// nothing). None of them sets progress, applicable or an action.
#include "health/hardware_probes.h"

namespace corvantix::health {

HealthMetric read_drivers_metric(ProbeOutput output);
HealthMetric read_updates_metric(ProbeOutput output);
HealthMetric read_reboot_metric(ProbeOutput output);
HealthMetric read_defender_metric(ProbeOutput output);
HealthMetric read_bsod_metric(ProbeOutput output);

}  // namespace corvantix::health
