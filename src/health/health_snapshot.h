#pragma once
// One run of every probe, each on a thread of its own, all at once.
#include <functional>
#include <vector>

#include "health/health_metric.h"
#include "health/health_probes.h"
#include "platform/context.h"

namespace corvantix::health {

// One probe with its default action attached; it may throw (it then counts as failed).
using ProbeCall = std::function<HealthMetric()>;
// Gets each metric as its probe finishes (on the probe's thread).
using MetricListener = std::function<void(const HealthMetric&)>;

// The calls of the probe table over `run`.
std::vector<ProbeCall> health_probe_calls(const ProbeScriptRunner& run);

// Starts one thread per call and waits for all of them. `on_metric` (when set) hears
// every metric whose call returned, in finishing order; the snapshot holds them in call
// order, a call that threw as the probe-failure placeholder, and is stamped with the
// local time (`ctx.clock`) once the last has finished. A thread that cannot be started
// gives the empty snapshot (after the started ones have ended).
HealthSnapshot collect_health_snapshot(const platform::Context& ctx,
                                       const std::vector<ProbeCall>& calls,
                                       const MetricListener& on_metric);

// The local time as "%Y-%m-%d %H:%M:%S".
std::string local_time_text(const platform::Context& ctx);

}  // namespace corvantix::health
