/*
 * Creates a restore point by filling a description into a PowerShell script and turning the
 * printed text into a success flag and a message. make_restore_point shortens the description,
 * then either runs the script in this process or sends one task to the elevated worker. The
 * worker's handler ends in the same create_system_restore_point, so both ways read the output
 * alike.
 */
#include "health/restore_point.h"

#include <utility>
#include <vector>

#include "common/elevation.h"
#include "common/powershell_literal.h"
#include "common/powershell_runner.h"
#include "common/script_slots.h"
#include "core/text.h"
#include "health/report_scripts.h"
#include "health/utc_stamp.h"

namespace corvantix::health {

namespace {

// The quotes belong to the slot: the literal that replaces it brings its own, and leaving the old
// ones would double them.
constexpr std::string_view kDescriptionSlot = "'DESCRIPTION'";

}  // namespace

std::string restore_point_script_for(std::string_view description) {
  return fill_script_slots(restore_point_script(),
                           {{kDescriptionSlot, powershell_single_quoted(description)}});
}

elevated::ElevatedResult read_restore_point_output(std::string_view output,
                                                   std::string_view description) {
  std::string text = trim_unicode(output);
  if (text.starts_with("OK")) {
    return {true, "Restore point '" + std::string(description) + "' created."};
  }
  while (text.starts_with("ERR:")) text.erase(0, 4);
  text = trim_unicode(text);
  if (text.empty()) text = std::string(kRestorePointFallback);
  return {false, std::move(text)};
}

elevated::ElevatedResult create_system_restore_point(const platform::Context& ctx,
                                                     std::string_view description) {
  return read_restore_point_output(run_powershell(ctx, restore_point_script_for(description)),
                                   description);
}

RestorePointResult make_restore_point(const RestorePointPorts& ports,
                                      std::string_view description) {
  // Cut by code points rather than bytes, so that a multi-byte UTF-8 character is never split. The
  // success message shows the shortened text too.
  std::vector<char32_t> chars = chars_to_vec(description);
  if (chars.size() > kRestoreDescriptionMax) chars.resize(kRestoreDescriptionMax);
  const std::string cut = string_from_chars(chars);

  elevated::ElevatedResult outcome;
  if (ports.is_elevated()) {
    outcome = create_system_restore_point(ports.ctx, cut);
  } else {
    std::vector<elevated::ElevatedTask> tasks;
    tasks.emplace_back(elevated::CreateRestorePoint{cut});
    elevated::ElevatedRunResult run = ports.run_elevated(std::move(tasks));
    // The run error is looked at first; results count only when the run itself succeeded, and the
    // empty check must precede back().
    if (run.error) {
      outcome = {false, elevated::format_elevated_run_error(*run.error)};
    } else if (run.results.empty()) {
      outcome = {false, "Empty elevated result"};
    } else {
      outcome = std::move(run.results.back());
    }
  }
  // Stamped for failures as well, so created_at tells when the attempt ended, not that a restore
  // point exists.
  return {outcome.ok, std::move(outcome.message), utc_stamp_now(*ports.ctx.clock)};
}

RestorePointResult make_restore_point(const platform::Context& ctx, std::string_view description) {
  const RestorePointPorts ports{ctx, [] { return is_process_elevated(); },
                                elevated::system_elevated_task_runner()};
  return make_restore_point(ports, description);
}

void register_restore_point_handler(elevated::TaskHandlers& handlers) {
  handlers.on<elevated::CreateRestorePoint>(
      [](const elevated::TaskRunContext& run, const elevated::CreateRestorePoint& task) {
        // Calls the script routine directly; make_restore_point would ask about elevation again
        // and might hand out another task.
        return create_system_restore_point(run.ctx, task.description);
      });
}

}  // namespace corvantix::health
