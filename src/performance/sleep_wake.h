#pragma once
// Putting an app to sleep and waking it under leases kept in "sleeping_processes.json",
// and the start-up resume of what an earlier run left asleep.
//
// A lease is this program's proof that it suspended those processes itself: a wake
// refuses an app without one, and resumes a process only while it is still the one
// that was suspended (same id, same start time). The lease is written before any
// process is suspended, so no crash can leave a suspended process that no lease records.
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "performance/process_identity.h"
#include "performance/running_app_records.h"
#include "platform/context.h"
#include "platform/process_list.h"
#include "platform/process_lock.h"

namespace corvantix::performance {

struct SleepPorts {
  const platform::Context& ctx;
  platform::ProcessList& list;
  // Keeps a second instance of the program out of the lease file's read-modify-write.
  const platform::ProcessLocks& locks;
  const OwnIdentity& own;
};

// Held by sleep, wake and the start-up resume across their whole read-suspend-write.
std::mutex& sleep_lease_lock();

// Suspends each listed process of the app that passes the checks: opened first and, through
// that handle, still the listed process of this user's session, an executable whose app id
// is `app_id`, and none that is never put to sleep (protected_processes.h). Failures travel
// in the result; the first text met is kept.
SleepWakeResult sleep_app_processes(const SleepPorts& ports, std::string_view app_id,
                                    const std::vector<ProcInstance>& instances);

// Resumes the processes of the app's lease that are still the user's own and drops the
// lease.
SleepWakeResult wake_app_processes(const SleepPorts& ports, std::string_view app_id);

// Resumes every leased process that is still the one suspended and empties the lease
// file; answers how many were resumed. Every failure is silent.
std::uint32_t resume_leased_processes(const SleepPorts& ports);

// The window's start-up resume over the system's ports, with its line on standard error
// when something was resumed.
void resume_orphaned_sleepers();

}  // namespace corvantix::performance
