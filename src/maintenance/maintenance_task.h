#pragma once
// The twelve maintenance tasks of the Maintenance screen: each is one command line for
// cmd ("/c" and the command). The list is built from constants at every call, by the
// list command, the runner and the elevated worker alike, so all three run the same text.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "elevated/maintenance_run.h"
#include "wire/record.h"

namespace corvantix::maintenance {

struct MaintenanceTask {
  std::string id;           // lower-case letters and "-"; matched exactly
  std::string label;        // title for display
  std::string icon;         // one emoji (one or two code points)
  std::string description;  // one sentence for display
  std::string command;      // handed to cmd after "/c"; shown as the run's first line
  bool elevated = true;     // needs administrator rights
  std::string category;     // "Repair", "Cache" or "Network"
  std::string risk;         // "low", "medium" or "high"

  bool operator==(const MaintenanceTask&) const = default;
};

// A new list of the twelve tasks, in the screen's order.
std::vector<MaintenanceTask> maintenance_task_catalog();

// The task whose id equals `id` byte for byte (no trimming, no case folding).
std::optional<MaintenanceTask> find_maintenance_task(std::string_view id);

// The same catalogue as the elevated worker's maintenance run reads it (id and command).
elevated::MaintenanceCatalogue worker_maintenance_catalogue();

}  // namespace corvantix::maintenance

namespace corvantix::wire {

template <>
struct Record<maintenance::MaintenanceTask> {
  static constexpr std::string_view name = "MaintenanceTask";
  static constexpr auto fields =
      std::make_tuple(field("id", &maintenance::MaintenanceTask::id),
                      field("label", &maintenance::MaintenanceTask::label),
                      field("icon", &maintenance::MaintenanceTask::icon),
                      field("description", &maintenance::MaintenanceTask::description),
                      field("command", &maintenance::MaintenanceTask::command),
                      field("elevated", &maintenance::MaintenanceTask::elevated),
                      field("category", &maintenance::MaintenanceTask::category),
                      field("risk", &maintenance::MaintenanceTask::risk));
};

}  // namespace corvantix::wire
