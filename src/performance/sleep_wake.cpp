/*
 * Suspends and resumes the processes of an app and keeps a lease file of what it suspended. Sleep,
 * wake and the resuming of leftover leases each hold a LeaseGuard from reading the file to writing
 * it. Sleep writes the lease before it suspends and corrects it afterwards, while the other two
 * resume first and write last, so a stop in the middle leaves the processes on record. Recorded
 * start times are compared because a pid alone may by then name another process.
 */
#include "performance/sleep_wake.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "cleanup/audit_log.h"
#include "performance/app_id.h"
#include "performance/protected_processes.h"
#include "performance/running_app_stores.h"

namespace corvantix::performance {

namespace {

// The first text of a command is the one it answers with.
void keep_first(std::optional<std::string>& kept, std::string text) {
  if (!kept) kept = std::move(text);
}

std::string status_hex(std::int32_t status) {
  char buf[16];
  // The cast to unsigned shows a negative status by its bits: -1 becomes ffffffff. Eight digits
  // and the terminator fit the buffer.
  std::snprintf(buf, sizeof buf, "%x", static_cast<std::uint32_t>(status));
  return buf;
}

std::string pid_text(std::uint32_t pid, std::string_view what) {
  return "pid " + std::to_string(pid) + std::string(what);
}

// Both locks, the process's first, for one read-suspend-write of the lease file.
class LeaseGuard {
 public:
  // The file lock is tried once the mutex is held. A refusal does not throw: the object still
  // exists, so callers must ask held() before they write.
  explicit LeaseGuard(const SleepPorts& ports) : local_(sleep_lease_lock()) {
    Result<std::unique_ptr<platform::HeldProcessLock>> held =
        ports.locks.acquire(sleep_leases_path(ports.ctx));
    if (held) {
      shared_ = std::move(*held);
    } else {
      refusal_ = "the lease file's lock cannot be taken: " + held.error();
    }
  }
  // Without the other processes kept out, a write could overwrite their lease.
  bool held() const { return shared_ != nullptr; }
  const std::string& refusal() const { return refusal_; }

 private:
  // Declared first, so it is locked before shared_ is filled and unlocked after shared_ is
  // released. Swapping the members would let another thread in while the file lock is still held.
  std::lock_guard<std::mutex> local_;
  std::unique_ptr<platform::HeldProcessLock> shared_;
  std::string refusal_;
};

// Gathers the pids of all leases, so a process leased under another app id is found too.
std::set<std::uint32_t> leased_pids(const std::vector<SleepingApp>& leases) {
  std::set<std::uint32_t> pids;
  for (const SleepingApp& lease : leases) {
    for (const ProcInstance& instance : lease.instances) pids.insert(instance.pid);
  }
  return pids;
}

std::int64_t now_millis(const platform::Context& ctx) {
  const auto since = ctx.clock->now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before its epoch gives 0 and not a negative time.
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

// `leases` with `added` joined to the lease of `key` (a new one at the end when there is
// none); pids that the lease holds already are not added twice.
std::vector<SleepingApp> with_instances(std::vector<SleepingApp> leases, const std::string& key,
                                        const std::vector<ProcInstance>& added,
                                        std::int64_t suspended_at) {
  for (SleepingApp& lease : leases) {
    if (lease.app_id != key) continue;
    for (const ProcInstance& instance : added) {
      bool held = false;
      for (const ProcInstance& have : lease.instances) held = held || have.pid == instance.pid;
      if (!held) lease.instances.push_back(instance);
    }
    // The joined lease keeps its earlier suspended_at; the new time is used only for a new lease.
    return leases;
  }
  // Without this test, a sleep in which every suspension failed would leave an empty lease behind.
  if (!added.empty()) {
    leases.push_back(SleepingApp{key, lease_display_name(key), key, added, suspended_at});
  }
  return leases;
}

// In this program's session and of its user: nothing else is suspended or resumed, even
// where the system would allow it (an administrator may open every process).
bool is_ours(const OwnIdentity& own, const ProcessIdentity& found) {
  // Unknown never equals unknown: both sessions must be known and the own owner id must not be
  // empty.
  return own.session_known && found.session_known && found.session_id == own.session_id &&
         !own.owner_sid.empty() && found.owner_sid == own.owner_sid;
}

// Carries the open handle from the checks to the suspension, so that the process suspended is the
// one the handle was opened for.
struct Candidate {
  ProcInstance instance;
  std::unique_ptr<platform::SuspendHandle> handle;
};

}  // namespace

// The mutex is created at the first call, which C++ makes safe between threads. It is not
// recursive, so a thread that holds a LeaseGuard must not create a second one.
std::mutex& sleep_lease_lock() {
  static std::mutex lock;
  return lock;
}

SleepWakeResult sleep_app_processes(const SleepPorts& ports, std::string_view app_id,
                                    const std::vector<ProcInstance>& instances) {
  SleepWakeResult result;
  // Returns before the locks are taken, so an empty request touches neither the file nor the
  // process list.
  if (instances.empty()) return result;
  LeaseGuard guard(ports);
  const std::string key = normalize_app_id(app_id);
  // Kept unchanged to the end: both lease writes below start from this list, so the second can
  // leave out what the first named too early.
  const std::vector<SleepingApp> before = read_sleep_leases(ports.ctx);
  const std::set<std::uint32_t> leased = leased_pids(before);
  const std::vector<platform::ProcessSample> processes = ports.list.refresh_all();
  const std::set<std::uint32_t> web_view = web_view_processes(processes, ports.own.pid);
  std::string own_app_id;
  for (const platform::ProcessSample& p : processes) {
    if (p.pid == ports.own.pid && p.exe_path) own_app_id = normalize_app_id(*p.exe_path);
  }
  const std::string windows = windows_folder(ports.ctx);

  // Counts each refused process, while the answer holds only the first text. With three refusals,
  // skipped is 3 and error tells of the first that had a text.
  auto skip = [&result](std::optional<std::string> text) {
    ++result.skipped;
    if (text) keep_first(result.error, std::move(*text));
  };
  std::vector<Candidate> candidates;
  for (const ProcInstance& instance : instances) {
    const std::uint32_t pid = instance.pid;
    if (pid == ports.own.pid || web_view.contains(pid)) {
      skip("refuse to suspend Corvantix itself");
      continue;
    }
    // Suspensions count on Windows: a second one would outlast the one resume of a wake.
    if (leased.contains(pid)) {
      // Skipped without a text, since an app that is already asleep is not an error.
      skip(std::nullopt);
      continue;
    }
    // Opened first, so the checks below read the process this handle holds and not one
    // that took over its id in between.
    Result<std::unique_ptr<platform::SuspendHandle>> handle = ports.list.open_for_suspend(pid);
    const std::optional<ProcessIdentity> found = lookup_process_identity(ports.list, pid);
    // A failed open does not end the checks here. It is reported only after the others pass, so a
    // process of another session is named as such and not as an open error.
    if (!found || (handle && !(*handle)->running())) {
      skip(pid_text(pid, " no longer alive"));
      continue;
    }
    if (!ports.own.session_known || !found->session_known ||
        found->session_id != ports.own.session_id) {
      skip(pid_text(pid, " is not in our session"));
      continue;
    }
    if (ports.own.owner_sid.empty() || found->owner_sid != ports.own.owner_sid) {
      skip(pid_text(pid, " is not owned by us"));
      continue;
    }
    // The caller's pid may come from an older view. If it recorded a start at 1000 and the process
    // found started at 1050, the id now belongs to another process.
    if (found->start_time != instance.started_at) {
      skip(pid_text(pid, " was reused (start time changed)"));
      continue;
    }
    // Two unreadable start times are both 0 and pass the comparison above, yet prove nothing about
    // identity.
    if (found->start_time == 0) {
      skip(pid_text(pid, " has no readable start time"));
      continue;
    }
    const std::string found_id = found->exe_path ? normalize_app_id(*found->exe_path) : "";
    // The empty test matters when the key is empty too: a process without a readable path would
    // otherwise match it.
    if (found_id.empty() || found_id != key) {
      skip(pid_text(pid, " does not belong to this app"));
      continue;
    }
    // Covers other running copies of this program, which have another pid but the same executable.
    if (!own_app_id.empty() && found_id == own_app_id) {
      skip("refuse to suspend Corvantix itself");
      continue;
    }
    if (is_critical_shell_process(found->file_name)) {
      skip(pid_text(pid, " is a critical shell process"));
      continue;
    }
    if (in_windows_system_folder(found_id, windows)) {
      skip(pid_text(pid, " lives in a Windows system folder"));
      continue;
    }
    if (!handle) {
      skip("OpenProcess(" + std::to_string(pid) + "): " + handle.error());
      continue;
    }
    candidates.push_back(Candidate{instance, std::move(*handle)});
  }
  if (candidates.empty()) return result;

  // The lease first: a failed write suspends nothing.
  std::vector<ProcInstance> ahead;
  for (const Candidate& c : candidates) ahead.push_back(c.instance);
  const std::int64_t suspended_at = now_millis(ports.ctx);
  Status written =
      guard.held() ? write_sleep_leases(ports.ctx, with_instances(before, key, ahead, suspended_at))
                   : make_error(guard.refusal());
  if (!written) {
    // Added to the earlier skips: with 2 refused and 3 candidates, skipped becomes 5 and suspended
    // stays 0.
    result.skipped += static_cast<std::uint32_t>(candidates.size());
    keep_first(result.error, "lease write failed: " + written.error());
    return result;
  }

  std::vector<ProcInstance> suspended;
  for (Candidate& c : candidates) {
    // No status means the system function is absent; a negative one is a failure. Zero and
    // positive statuses count as success.
    const std::optional<std::int32_t> status = c.handle->suspend();
    c.handle.reset();
    if (!status) {
      skip("NtSuspendProcess not exported from ntdll");
    } else if (*status < 0) {
      skip("NtSuspendProcess failed: 0x" + status_hex(*status));
    } else {
      suspended.push_back(c.instance);
    }
  }
  result.suspended = static_cast<std::uint32_t>(suspended.size());
  // Rewrites the lease only when a suspension failed. If 3 were written ahead and 1 failed, the
  // new lease names the 2 that sleep, beside those it held before.
  if (suspended.size() != ahead.size()) {
    Status rewritten =
        write_sleep_leases(ports.ctx, with_instances(before, key, suspended, suspended_at));
    if (!rewritten) keep_first(result.error, "lease write failed: " + rewritten.error());
  }
  return result;
}

SleepWakeResult wake_app_processes(const SleepPorts& ports, std::string_view app_id) {
  SleepWakeResult result;
  LeaseGuard guard(ports);
  const std::string key = normalize_app_id(app_id);
  std::vector<SleepingApp> leases = read_sleep_leases(ports.ctx);
  auto lease = leases.begin();
  while (lease != leases.end() && lease->app_id != key) ++lease;
  if (lease == leases.end()) {
    // Without a lease there is no proof that this program suspended the app, so nothing is
    // resumed.
    result.error = "no lease for this app - refusing to wake (not ours)";
    return result;
  }
  // Moved out before the erase, which destroys the lease. From here on the list holds just the
  // other apps, ready to be written back.
  const std::vector<ProcInstance> instances = std::move(lease->instances);
  leases.erase(lease);

  for (const ProcInstance& instance : instances) {
    Result<std::unique_ptr<platform::SuspendHandle>> handle =
        ports.list.open_for_suspend(instance.pid);
    if (!handle) {
      ++result.skipped;
      continue;
    }
    const std::optional<ProcessIdentity> found = lookup_process_identity(ports.list, instance.pid);
    // Start time, session and owner are compared again because the process may have ended since it
    // was put to sleep and its id may have passed to another.
    const bool same = found ? found->start_time == instance.started_at && (*handle)->running() &&
                                  is_ours(ports.own, *found)
                            : instance.started_at == 0;
    if (!same) {
      ++result.skipped;
      continue;
    }
    const std::optional<std::int32_t> status = (*handle)->resume();
    if (!status) {
      ++result.skipped;
      keep_first(result.error, "NtResumeProcess not exported from ntdll");
    } else if (*status < 0) {
      ++result.skipped;
      keep_first(result.error, "NtResumeProcess failed: 0x" + status_hex(*status));
    } else {
      // The field is shared with sleep: in the answer of a wake it counts the processes resumed.
      ++result.suspended;
    }
  }
  Status written =
      guard.held() ? write_sleep_leases(ports.ctx, leases) : make_error(guard.refusal());
  // The processes resumed above stay awake even when this write fails; an earlier resume error
  // keeps its place in the answer.
  if (!written) keep_first(result.error, "lease write failed: " + written.error());
  return result;
}

std::uint32_t resume_leased_processes(const SleepPorts& ports) {
  LeaseGuard guard(ports);
  const std::vector<SleepingApp> leases = read_sleep_leases(ports.ctx);
  if (leases.empty()) return 0;
  std::uint32_t resumed = 0;
  for (const SleepingApp& lease : leases) {
    for (const ProcInstance& instance : lease.instances) {
      Result<std::unique_ptr<platform::SuspendHandle>> handle =
          ports.list.open_for_suspend(instance.pid);
      if (!handle) continue;
      const std::optional<ProcessIdentity> found =
          lookup_process_identity(ports.list, instance.pid);
      // A missing identity counts as start time 0, so it matches only an entry recorded with 0.
      if ((found ? found->start_time : 0) != instance.started_at) continue;
      if (found && (!(*handle)->running() || !is_ours(ports.own, *found))) continue;
      const std::optional<std::int32_t> status = (*handle)->resume();
      if (status && *status >= 0) ++resumed;
    }
  }
  // One write empties the store after all leases were tried. Without the file lock it is left out,
  // since it could erase a lease that another process has just written.
  if (guard.held()) (void)write_sleep_leases(ports.ctx, {});
  return resumed;
}

// Builds its own process list and ports, so it needs nothing from a caller. It takes the same
// locks as sleep and wake, so it must not be called while a LeaseGuard is held.
void resume_orphaned_sleepers() {
  const std::unique_ptr<platform::ProcessList> list = platform::make_process_list();
  const SleepPorts ports{platform::system_context(), *list, cleanup::system_process_locks(),
                         own_process_identity()};
  const std::uint32_t resumed = resume_leased_processes(ports);
  if (resumed == 0) return;
  std::fprintf(stderr,
               "[performance] resumed %u orphaned suspended process(es) from previous session\n",
               resumed);
  std::fflush(stderr);
}

}  // namespace corvantix::performance
