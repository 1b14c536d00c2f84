#include "health/health_snapshot.h"

#include <cstdio>
#include <optional>

#include "platform/thread.h"

namespace corvantix::health {

std::vector<ProbeCall> health_probe_calls(const ProbeScriptRunner& run) {
  std::vector<ProbeCall> calls;
  for (const HealthProbe& probe : health_probe_table()) {
    calls.push_back([&probe, run] { return attach_health_action(run_health_probe(probe, run)); });
  }
  return calls;
}

std::string local_time_text(const platform::Context& ctx) {
  const platform::LocalTime t = ctx.clock->to_local(ctx.clock->now());
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

HealthSnapshot collect_health_snapshot(const platform::Context& ctx,
                                       const std::vector<ProbeCall>& calls,
                                       const MetricListener& on_metric) {
  // Each thread writes only its own slot; the joins order the writes before the reads.
  std::vector<std::optional<HealthMetric>> results(calls.size());
  bool all_started = true;
  {
    std::vector<platform::SizedThread> threads;
    threads.reserve(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      auto work = [&calls, &results, &on_metric, i] {
        try {
          results[i] = calls[i]();
        } catch (...) {
          return;  // a failed probe sends nothing and leaves its slot empty
        }
        try {
          if (on_metric) on_metric(*results[i]);
        } catch (...) {
          // An event that cannot be sent is lost; the metric stays in the snapshot.
        }
      };
      Result<platform::SizedThread> thread =
          platform::SizedThread::start("health-probe", 1024 * 1024, std::move(work));
      if (!thread) {
        all_started = false;
        break;
      }
      threads.push_back(std::move(*thread));
    }
    for (platform::SizedThread& thread : threads) thread.join();
  }
  if (!all_started) return HealthSnapshot{};
  HealthSnapshot snapshot;
  snapshot.generated_at = local_time_text(ctx);
  for (std::optional<HealthMetric>& result : results) {
    snapshot.metrics.push_back(result ? std::move(*result) : probe_failure_placeholder());
  }
  return snapshot;
}

}  // namespace corvantix::health
