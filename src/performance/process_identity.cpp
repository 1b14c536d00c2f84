/*
 * Reads who owns a process, its session and when it started, and walks parent links to collect a
 * process's descendants. Lookups refresh a single pid in the given list and leave unknown parts at
 * their defaults. The program's own identity is read once and then shared.
 */
#include "performance/process_identity.h"

#include <map>
#include <memory>
#include <mutex>

#include "performance/protected_processes.h"
#include "platform/process_table.h"

namespace corvantix::performance {

std::optional<ProcessIdentity> lookup_process_identity(platform::ProcessList& list,
                                                       std::uint32_t pid) {
  const std::optional<platform::ProcessSample> sample = list.refresh_one(pid);
  if (!sample) return std::nullopt;
  ProcessIdentity identity;
  // Session 0 is a real session, so session_known tells it from a session that could not be read.
  if (const std::optional<std::uint32_t> session = list.session_of(pid)) {
    identity.session_known = true;
    identity.session_id = *session;
  }
  identity.owner_sid = sample->owner_sid.value_or("");
  identity.start_time = sample->start_time;
  identity.exe_path = sample->exe_path;
  identity.file_name = process_file_name(*sample);
  return identity;
}

OwnIdentity read_own_identity(platform::ProcessList& list, std::uint32_t pid) {
  OwnIdentity own;
  own.pid = pid;
  const std::optional<platform::ProcessSample> sample = list.refresh_one(pid);
  // Only the pid is filled in when the process is not found; the session stays unknown and the
  // owner empty.
  if (!sample) return own;
  if (const std::optional<std::uint32_t> session = list.session_of(pid)) {
    own.session_known = true;
    own.session_id = *session;
  }
  own.owner_sid = sample->owner_sid.value_or("");
  return own;
}

const OwnIdentity& own_process_identity() {
  static std::once_flag once;
  static OwnIdentity own;
  // Concurrent first callers wait until the one read is done. Its outcome is kept for the
  // program's life, even when the owner was not found.
  std::call_once(once, [] {
    const std::unique_ptr<platform::ProcessList> list = platform::make_process_list();
    own = read_own_identity(*list, platform::current_process_id());
  });
  return own;
}

std::set<std::uint32_t> descendants_of(const std::vector<platform::ProcessSample>& processes,
                                       std::uint32_t root) {
  std::map<std::uint32_t, std::uint64_t> started;
  std::multimap<std::uint32_t, const platform::ProcessSample*> children;
  for (const platform::ProcessSample& p : processes) {
    started[p.pid] = p.start_time;
    // A process listed as its own parent is left out of the child index. The stored pointers refer
    // into `processes`, which stays unchanged during the walk.
    if (p.pid != p.parent_pid) children.emplace(p.parent_pid, &p);
  }
  std::set<std::uint32_t> found;
  std::vector<std::uint32_t> pending{root};
  while (!pending.empty()) {
    const std::uint32_t parent = pending.back();
    pending.pop_back();
    const auto parent_start = started.find(parent);
    auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      const platform::ProcessSample& child = *it->second;
      // A start time of 0 counts as unknown and rules nothing out. With a parent started at 100, a
      // child at 90 is skipped and one at 100 is kept.
      const bool older_than_parent = parent_start != started.end() && parent_start->second != 0 &&
                                     child.start_time != 0 &&
                                     child.start_time < parent_start->second;
      if (older_than_parent || child.pid == root) continue;
      // Queued on first sight only, so the walk ends even when reused pids make the parent links
      // circular.
      if (found.insert(child.pid).second) pending.push_back(child.pid);
    }
  }
  return found;
}

}  // namespace corvantix::performance
