#pragma once
// What the six hardware and network probes make of their script's output (none: the
// script gave nothing). Each answers its metric without the default action.
#include <optional>
#include <string_view>

#include "health/health_metric.h"

namespace corvantix::health {

using ProbeOutput = std::optional<std::string_view>;

// The public resolver that the network probe pings, as the script and the texts name it.
inline constexpr std::string_view kLatencyTarget = "1.1.1.1";

HealthMetric read_drives_metric(ProbeOutput output);
HealthMetric read_smart_metric(ProbeOutput output);
HealthMetric read_battery_metric(ProbeOutput output);
HealthMetric read_memory_metric(ProbeOutput output);
HealthMetric read_thermal_metric(ProbeOutput output);
HealthMetric read_network_metric(ProbeOutput output);

}  // namespace corvantix::health
