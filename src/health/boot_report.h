#pragma once
// The boot report: recent Windows start-ups and the components Windows recorded as
// slowing start-up or shut-down, from the Diagnostics-Performance event log through one
// PowerShell script. Nothing is stored.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::health {

struct BootEvent {
  std::string timestamp;
  std::uint64_t boot_time_ms = 0;
  std::uint64_t main_path_ms = 0;
  std::uint64_t post_boot_ms = 0;
  bool operator==(const BootEvent&) const = default;
};

struct BootDegradation {
  std::string timestamp;
  std::string category;
  std::string name;
  std::uint64_t impact_ms = 0;
  bool operator==(const BootDegradation&) const = default;
};

struct BootReport {
  std::vector<BootEvent> events;
  std::vector<BootDegradation> degradations;
  std::uint64_t average_ms = 0;
  std::uint64_t last_ms = 0;
  bool operator==(const BootReport&) const = default;
};

// The script's output: one object {"events":[{ts,bootMs,mainMs,postMs}],
// "deg":[{ts,category,name,impactMs}]}, every field present, numbers non-negative
// integers, nothing else around it but white space. Anything else is the empty report.
BootReport parse_boot_report(std::string_view output);

// Runs the script through Windows PowerShell and reads its output.
BootReport collect_boot_report(const platform::Context& ctx);

}  // namespace corvantix::health

namespace corvantix::wire {

template <>
struct Record<health::BootEvent> {
  using E = health::BootEvent;
  static constexpr std::string_view name = "BootEvent";
  static constexpr auto fields =
      std::make_tuple(field("timestamp", &E::timestamp), field("bootTimeMs", &E::boot_time_ms),
                      field("mainPathMs", &E::main_path_ms), field("postBootMs", &E::post_boot_ms));
};

template <>
struct Record<health::BootDegradation> {
  using D = health::BootDegradation;
  static constexpr std::string_view name = "BootDegradation";
  static constexpr auto fields =
      std::make_tuple(field("timestamp", &D::timestamp), field("category", &D::category),
                      field("name", &D::name), field("impactMs", &D::impact_ms));
};

template <>
struct Record<health::BootReport> {
  using R = health::BootReport;
  static constexpr std::string_view name = "BootReport";
  static constexpr auto fields =
      std::make_tuple(field("events", &R::events), field("degradations", &R::degradations),
                      field("averageMs", &R::average_ms), field("lastMs", &R::last_ms));
};

}  // namespace corvantix::wire
