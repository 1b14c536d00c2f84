#pragma once
// Removing catalogue entries: a Store package for all users (and from the Windows image)
// through PowerShell, in the elevated worker unless this process is elevated; a maker's
// program by starting its own uninstaller. A bulk removal sends all its Store packages to
// the worker in one batch (one UAC prompt) and can be cancelled between the other items.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "apps/uninstaller_launch.h"
#include "bloatware/bloatware_states.h"
#include "elevated/client.h"
#include "elevated/task_handlers.h"
#include "platform/context.h"
#include "platform/process_lock.h"
#include "wire/record.h"

namespace corvantix::bloatware {

struct BloatwareRemoval {
  std::string id;
  bool ok = false;
  std::string message;
  bool operator==(const BloatwareRemoval&) const = default;
};

inline constexpr std::string_view kCancelledByUser = "skipped: cancelled by user";
inline constexpr std::string_view kNoBatchResult = "no result from elevated batch";

// What removals reach; tests hand in fakes.
struct RemovalPorts {
  StateSources sources;
  std::function<apps::UninstallResult(const apps::InstalledApp&, bool quiet)> launch;
  std::function<bool()> elevated;
  elevated::ElevatedTaskRunner run_elevated;
};

// The process's own: run_powershell, the system registry's Uninstall keys,
// launch_uninstaller, is_process_elevated and run_elevated_tasks.
StateSources system_state_sources(const platform::Context& ctx);
RemovalPorts system_removal_ports(const platform::Context& ctx);

// The eight-line script that removes the package of `family_name` for all users and its
// provisioned copy from the image; prints "OK" or an "ERR: " line.
std::string appx_removal_script(std::string_view family_name);

// Removes one appx entry in this process (the worker's removeAppxAllUsers): "Removed" and
// ok when the script printed OK, else the script's whole output.
elevated::ElevatedResult remove_appx_all_users(const StateSources& sources, std::string_view id);

// One entry by its kind; the installed flag is not consulted. A maker's program is
// removed only when exactly one installed program's name holds its fragment.
BloatwareRemoval remove_bloatware_one(const RemovalPorts& ports, const BloatwareEntry& entry);

// The single removal by id ("unknown id" when the catalogue has none).
BloatwareRemoval remove_bloatware(const RemovalPorts& ports, std::string_view id);

// One result per requested id in request order: the Store batch first, then the other
// items one by one, each looking at the bulk cancel flag.
std::vector<BloatwareRemoval> remove_bloatware_bulk(const RemovalPorts& ports,
                                                    const std::vector<std::string>& ids);

// Sets the one process-wide bulk cancel flag; every bulk removal clears it when it
// starts and when it ends.
void cancel_bloatware_bulk();

// The answers of the commands and their audit lines. No `outcome` means the job did not
// finish: the single removal answers an empty id, ok false and "join error", the bulk
// an empty list.
BloatwareRemoval finish_bloatware_removal(const platform::Context& ctx,
                                          const platform::ProcessLocks& locks, std::string_view id,
                                          std::optional<BloatwareRemoval> outcome);
std::vector<BloatwareRemoval> finish_bloatware_bulk(
    const platform::Context& ctx, const platform::ProcessLocks& locks, std::size_t requested,
    std::optional<std::vector<BloatwareRemoval>> outcome);

// The worker's run of removeAppxAllUsers tasks.
void register_remove_appx_handler(elevated::TaskHandlers& handlers);

}  // namespace corvantix::bloatware

namespace corvantix::wire {

template <>
struct Record<bloatware::BloatwareRemoval> {
  using R = bloatware::BloatwareRemoval;
  static constexpr std::string_view name = "BloatwareRemoval";
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("ok", &R::ok), field("message", &R::message));
};

}  // namespace corvantix::wire
