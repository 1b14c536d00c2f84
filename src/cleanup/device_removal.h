#pragma once
// Removal of Plug and Play devices with pnputil. pnputil needs administrator rights: an
// elevated process runs it itself; otherwise one removePnpDevice task goes to the
// elevated worker, which runs the same pnputil call.
#include <optional>
#include <string>
#include <string_view>

#include "cleanup/removal.h"
#include "elevated/client.h"
#include "elevated/task_handlers.h"
#include "platform/context.h"

namespace corvantix::cleanup {

using elevated::ElevatedResult;

// The worker's check of an instance id: none when `trimmed` (already trimmed) passes,
// else "Invalid instance id length", "Instance id must not start with a switch
// character" or "Invalid instance id characters".
std::optional<std::string> instance_id_problem(std::string_view trimmed);

// Runs "<System32>\pnputil.exe /remove-device <id> /force" in this process and waits:
// "Removed" for exit code 0, else the output and error text. Writes no audit line.
ElevatedResult remove_device_with_pnputil(const platform::Context& ctx, std::string_view id);

// The text when the worker answered with no result at all.
inline constexpr std::string_view kEmptyElevatedResult = "Empty elevated result";

// Removes one device: the id is checked, then pnputil runs here when `elevated`, else
// through `run_elevated` (the first result is the outcome; a failed run gives its display
// text). Audit line "pnp-remove".
DeleteResult remove_pnp_device_item(const RemovalPorts& ports, std::string_view id, bool elevated,
                                    const elevated::ElevatedTaskRunner& run_elevated);
// The same, asking is_process_elevated() and using the process's own elevated client.
DeleteResult remove_pnp_device_item(const RemovalPorts& ports, std::string_view id);

// The worker's run of removePnpDevice tasks (the id arrives checked and trimmed).
void register_device_removal_handler(elevated::TaskHandlers& handlers);

}  // namespace corvantix::cleanup
