#pragma once
// The running apps: every listed process grouped by app id, with memory, processor use,
// impact and whether the app may be put to sleep (and if not, why not).
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "performance/process_identity.h"
#include "performance/protected_processes.h"
#include "performance/running_app_records.h"
#include "platform/context.h"
#include "platform/process_list.h"

namespace corvantix::performance {

// What the view is built from beside the processes.
struct ViewInputs {
  std::set<std::string> excluded;   // normalised app ids
  std::vector<SleepingApp> leases;  // as read, shown under "sleeping"
  std::string own_app_id;           // empty when the own executable is unknown
  OwnIdentity own;
  std::set<std::uint32_t> web_view;  // web_view_processes below the own pid
  std::uint32_t logical_processors = 1;
  std::uint64_t total_memory = 0;
  std::string windows_dir;  // "SystemRoot", else "WinDir", else "C:\Windows"
};

// What the view asks the system about one process beside its sample.
struct ProcessFacts {
  std::optional<std::uint32_t> session;  // none when ProcessIdToSessionId fails
};

// The view over one sample of processes, `facts` beside them in the same order.
RunningAppsView build_running_apps_view(const std::vector<platform::ProcessSample>& processes,
                                        const std::vector<ProcessFacts>& facts,
                                        const ViewInputs& in);

// Two samples 250 ms apart over `list`, the stores of `ctx` and the own identity.
RunningAppsView collect_running_apps(const platform::Context& ctx, platform::ProcessList& list,
                                     const OwnIdentity& own);

}  // namespace corvantix::performance
