#pragma once
// Removal of Plug and Play devices with pnputil. pnputil needs administrator rights:
// an elevated process runs it itself; otherwise the removal belongs to the elevated
// worker, which is not available yet, and the item fails saying so.
#include <optional>
#include <string>
#include <string_view>

#include "cleanup/removal.h"
#include "platform/context.h"

namespace corvantix::cleanup {

// The outcome of one task run with administrator rights: "Removed" when ok, else why not.
struct ElevatedResult {
  bool ok = false;
  std::string message;
  bool operator==(const ElevatedResult&) const = default;
};

// The answer for a device while the process is not elevated.
inline constexpr std::string_view kElevatedWorkerUnavailable =
    "Removing a device needs the elevated worker, which is not available yet";

// The check the elevated worker makes of an instance id: none when `trimmed` (already
// trimmed) passes, else "Invalid instance id length", "Instance id must not start with a
// switch character" or "Invalid instance id characters".
std::optional<std::string> instance_id_problem(std::string_view trimmed);

// Runs "<System32>\pnputil.exe /remove-device <id> /force" in this process and waits.
// Writes no audit line.
ElevatedResult remove_device_with_pnputil(const platform::Context& ctx, std::string_view id);

// Removes one device: the id is checked, then pnputil runs when `elevated`; otherwise
// the answer is kElevatedWorkerUnavailable. Audit line "pnp-remove".
DeleteResult remove_pnp_device_item(const RemovalPorts& ports, std::string_view id, bool elevated);
// The same, asking is_process_elevated().
DeleteResult remove_pnp_device_item(const RemovalPorts& ports, std::string_view id);

}  // namespace corvantix::cleanup
