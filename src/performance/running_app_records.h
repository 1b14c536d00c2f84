#pragma once
// The records of running apps, their sleep leases and the answer of sleep and wake, with
// their JSON forms (snake_case keys, in declaration order).
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "wire/record.h"

namespace corvantix::performance {

// One process for its whole life: an id that is handed out again has another start time.
struct ProcInstance {
  std::uint32_t pid = 0;
  std::uint64_t started_at = 0;  // seconds since the Unix epoch; 0 when unreadable
  bool operator==(const ProcInstance&) const = default;
};

// One sleep lease: the processes this program suspended for one app.
struct SleepingApp {
  std::string app_id;
  std::string display_name;
  std::string exe_path;
  std::vector<ProcInstance> instances;  // in the order they were suspended
  std::int64_t suspended_at = 0;        // milliseconds since the Unix epoch
  bool operator==(const SleepingApp&) const = default;
};

enum class ImpactLevel { low, medium, high };

struct RunningApp {
  std::string app_id;
  std::string display_name;
  std::string exe_path;
  std::uint64_t memory_bytes = 0;
  // A 32-bit figure, kept as the double of its own shortest digits (1.1f as 1.1), so it
  // is written with no more digits than it holds; not finite: written as null.
  double cpu_percent = 0;
  ImpactLevel impact = ImpactLevel::low;
  std::uint32_t instance_count = 0;
  std::vector<ProcInstance> instances;
  bool can_suspend = true;
  std::optional<std::string> block_reason;
};

struct RunningAppsView {
  std::vector<RunningApp> active;
  std::vector<SleepingApp> sleeping;
};

struct SleepWakeResult {
  std::uint32_t suspended = 0;
  std::uint32_t skipped = 0;
  std::optional<std::string> error;
  bool operator==(const SleepWakeResult&) const = default;
};

}  // namespace corvantix::performance

namespace corvantix::wire {

template <>
struct Record<performance::ProcInstance> {
  static constexpr std::string_view name = "ProcInstance";
  static constexpr auto fields =
      std::make_tuple(field("pid", &performance::ProcInstance::pid),
                      field("started_at", &performance::ProcInstance::started_at));
};

template <>
struct Record<performance::SleepingApp> {
  using S = performance::SleepingApp;
  static constexpr std::string_view name = "SleepingApp";
  static constexpr auto fields =
      std::make_tuple(field("app_id", &S::app_id), field("display_name", &S::display_name),
                      field("exe_path", &S::exe_path), field("instances", &S::instances),
                      field("suspended_at", &S::suspended_at));
};

template <>
struct Enum<performance::ImpactLevel> {
  static constexpr std::string_view name = "ImpactLevel";
  static constexpr EnumName<performance::ImpactLevel> values[] = {
      {performance::ImpactLevel::low, "low"},
      {performance::ImpactLevel::medium, "medium"},
      {performance::ImpactLevel::high, "high"}};
};

template <>
struct Record<performance::RunningApp> {
  using A = performance::RunningApp;
  static constexpr std::string_view name = "RunningApp";
  static constexpr auto fields = std::make_tuple(
      field("app_id", &A::app_id), field("display_name", &A::display_name),
      field("exe_path", &A::exe_path), field("memory_bytes", &A::memory_bytes),
      field("cpu_percent", &A::cpu_percent), field("impact", &A::impact),
      field("instance_count", &A::instance_count), field("instances", &A::instances),
      field("can_suspend", &A::can_suspend), field("block_reason", &A::block_reason));
};

template <>
struct Record<performance::RunningAppsView> {
  using V = performance::RunningAppsView;
  static constexpr std::string_view name = "RunningAppsView";
  static constexpr auto fields =
      std::make_tuple(field("active", &V::active), field("sleeping", &V::sleeping));
};

template <>
struct Record<performance::SleepWakeResult> {
  using R = performance::SleepWakeResult;
  static constexpr std::string_view name = "SleepWakeResult";
  static constexpr auto fields = std::make_tuple(
      field("suspended", &R::suspended), field("skipped", &R::skipped), field("error", &R::error));
};

}  // namespace corvantix::wire
