/*
 * Builds the small values the health cards are made of and encodes finished metrics and snapshots
 * through their wire records.
 */
#include "health/health_metric.h"

#include "elevated/health_shell.h"

namespace corvantix::health {

// The kind must stay exactly "uri", as run_health_action compares it literally.
HealthAction make_uri_action(std::string label, std::string target) {
  return {std::move(label), "uri", std::move(target)};
}

HealthAction make_shell_action(std::string label, std::string target) {
  return {std::move(label), "shell", std::move(target)};
}

std::string disk_check_target(char letter) {
  return std::string(elevated::kDiskCheckTargetPrefix) + letter + ":";
}

HealthMetric probe_failure_placeholder() {
  HealthMetric m;
  // No default action matches this id, so attach_health_action leaves the placeholder without one.
  m.id = "panic";
  m.label = "Probe failed";
  m.icon = "\xE2\x9A\xA0\xEF\xB8\x8F";  // U+26A0 U+FE0F
  m.status = "unknown";
  m.value = "thread join failed";
  return m;
}

std::string serialize_health_metric(const HealthMetric& metric) { return wire::encode(metric); }

std::string serialize_health_snapshot(const HealthSnapshot& snapshot) {
  return wire::encode(snapshot);
}

}  // namespace corvantix::health
