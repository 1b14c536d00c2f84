#pragma once
// System Restore points through Windows PowerShell's Checkpoint-Computer. Creating one
// needs administrator rights: an elevated process runs the script itself, any other
// hands one createRestorePoint task to the elevated worker, which runs the same routine.
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "elevated/client.h"
#include "elevated/task_handlers.h"
#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::health {

struct RestorePointResult {
  bool ok = false;
  std::string message;
  std::string created_at;  // UTC stamp taken when the attempt has ended
  bool operator==(const RestorePointResult&) const = default;
};

// The longest description, in code points, that the command passes on.
inline constexpr std::size_t kRestoreDescriptionMax = 240;
// The message when the script said nothing useful.
inline constexpr std::string_view kRestorePointFallback =
    "Failed (System Protection may be off for C:\\)";

// The script with the description as a single-quoted literal (every quote character
// doubled, so no description can end the literal).
std::string restore_point_script_for(std::string_view description);
// The script's output read: "OK..." is ok with "Restore point '<description>' created.";
// otherwise the output with every leading "ERR:" taken off, or the fallback when that
// leaves nothing.
elevated::ElevatedResult read_restore_point_output(std::string_view output,
                                                   std::string_view description);
// Runs the script here and reads its output.
elevated::ElevatedResult create_system_restore_point(const platform::Context& ctx,
                                                     std::string_view description);

struct RestorePointPorts {
  const platform::Context& ctx;  // PowerShell when elevated, the clock
  std::function<bool()> is_elevated;
  elevated::ElevatedTaskRunner run_elevated;
};

// The command's body: the description cut to its first 240 code points, then the script
// here or one task through the worker (its last result; an empty list is "Empty elevated
// result", a failed run its display text).
RestorePointResult make_restore_point(const RestorePointPorts& ports, std::string_view description);
// The same over the process's elevation answer and elevated client.
RestorePointResult make_restore_point(const platform::Context& ctx, std::string_view description);

// The worker's run of createRestorePoint tasks (their length is checked before).
void register_restore_point_handler(elevated::TaskHandlers& handlers);

}  // namespace corvantix::health

namespace corvantix::wire {

template <>
struct Record<health::RestorePointResult> {
  using R = health::RestorePointResult;
  static constexpr std::string_view name = "RestorePointResult";
  static constexpr auto fields = std::make_tuple(field("ok", &R::ok), field("message", &R::message),
                                                 field("createdAt", &R::created_at));
};

}  // namespace corvantix::wire
