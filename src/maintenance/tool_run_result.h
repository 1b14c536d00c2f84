#pragma once
// The outcome of one external tool run that streams its output to the page: a
// maintenance task, a package upgrade. The same record is the command's result and the
// payload of the run's "...://done" event.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "wire/record.h"

namespace corvantix::maintenance {

struct ToolRunResult {
  std::string task_id;         // the run's id as received
  std::int32_t exit_code = 0;  // the child's exit code read as signed, or the run's own code
  bool ok = false;
  bool cancelled = false;  // a cancel request reached this run

  bool operator==(const ToolRunResult&) const = default;
};

// {"taskId":...,"exitCode":...,"ok":...,"cancelled":...}, compact.
std::string tool_run_result_to_json(const ToolRunResult& result);

}  // namespace corvantix::maintenance

namespace corvantix::wire {

template <>
struct Record<maintenance::ToolRunResult> {
  static constexpr std::string_view name = "ToolRunResult";
  static constexpr auto fields =
      std::make_tuple(field("taskId", &maintenance::ToolRunResult::task_id),
                      field("exitCode", &maintenance::ToolRunResult::exit_code),
                      field("ok", &maintenance::ToolRunResult::ok),
                      field("cancelled", &maintenance::ToolRunResult::cancelled));
};

}  // namespace corvantix::wire
