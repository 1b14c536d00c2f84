#pragma once
// The records of the health screen: one measurement per card (HealthMetric), the action a
// card suggests (HealthAction) and the answer of the snapshot commands (HealthSnapshot).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "wire/record.h"

namespace corvantix::health {

struct HealthAction {
  std::string label;
  std::string kind;  // "uri" or "shell"
  std::string target;
  bool operator==(const HealthAction&) const = default;
};

struct HealthMetric {
  std::string id;
  std::string label;
  std::string icon;
  std::string status;  // "ok", "warn", "bad" or "unknown"
  std::string value;
  std::string detail;
  std::optional<std::uint8_t> progress;  // written as null when unset
  std::optional<HealthAction> action;    // written as null when unset
  std::optional<bool> applicable;        // left out when unset
  bool operator==(const HealthMetric&) const = default;
};

struct HealthSnapshot {
  std::string generated_at;  // local "%Y-%m-%d %H:%M:%S"; empty in the failed-job answer
  std::vector<HealthMetric> metrics;
  bool operator==(const HealthSnapshot&) const = default;
};

HealthAction make_uri_action(std::string label, std::string target);
HealthAction make_shell_action(std::string label, std::string target);

// "cmd /c start \"\" cmd /k chkdsk " followed by `letter` (upper case) and ":".
std::string disk_check_target(char letter);

// What stands in the snapshot for a probe whose thread ended abnormally.
HealthMetric probe_failure_placeholder();

std::string serialize_health_metric(const HealthMetric& metric);
std::string serialize_health_snapshot(const HealthSnapshot& snapshot);

}  // namespace corvantix::health

namespace corvantix::wire {

template <>
struct Record<health::HealthAction> {
  using A = health::HealthAction;
  static constexpr std::string_view name = "HealthAction";
  static constexpr auto fields = std::make_tuple(field("label", &A::label), field("kind", &A::kind),
                                                 field("target", &A::target));
};

template <>
struct Record<health::HealthMetric> {
  using M = health::HealthMetric;
  static constexpr std::string_view name = "HealthMetric";
  static constexpr auto fields = std::make_tuple(
      field("id", &M::id), field("label", &M::label), field("icon", &M::icon),
      field("status", &M::status), field("value", &M::value), field("detail", &M::detail),
      field("progress", &M::progress), field("action", &M::action),
      field("applicable", &M::applicable).skip_if_absent());
};

template <>
struct Record<health::HealthSnapshot> {
  using S = health::HealthSnapshot;
  static constexpr std::string_view name = "HealthSnapshot";
  static constexpr auto fields =
      std::make_tuple(field("generatedAt", &S::generated_at), field("metrics", &S::metrics));
};

}  // namespace corvantix::wire
