/*
 * Routes one setting change to the elevated worker or to the local apply function, then reads the
 * state back, so the caller learns what is in force and not what was asked for.
 */
#include "elevated/setting_change.h"

#include <utility>

namespace corvantix::elevated {

SettingChange change_setting(std::optional<std::string_view> hive, bool elevated,
                             const ElevatedTaskRunner& run, ElevatedTask task,
                             const std::function<ElevatedResult()>& apply_here,
                             const std::function<bool()>& read_state) {
  SettingChange change;
  if (!hive) {
    change.message = "unknown id";
    return change;
  }
  Result<ElevatedResult> outcome =
      *hive == "HKLM" && !elevated ? run_one_elevated_task(run, std::move(task)) : apply_here();
  // A failed run leaves state at false without reading it. A change that ran but reported ok as
  // false still has its state read below.
  if (!outcome) {
    change.message = outcome.error();
    return change;
  }
  change.ok = outcome->ok;
  change.message = std::move(outcome->message);
  change.state = read_state();
  return change;
}

}  // namespace corvantix::elevated
