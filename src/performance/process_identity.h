#pragma once
// Who a process is: its owner, its session and its start time; and who this program is,
// found out once.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/process_list.h"

namespace corvantix::performance {

struct ProcessIdentity {
  std::string owner_sid;  // empty when unknown
  bool session_known = false;
  std::uint32_t session_id = 0;
  std::uint64_t start_time = 0;
  std::optional<std::string> exe_path;  // a Windows path; none when unreadable
  std::string file_name;                // of the executable, else the listed name
};

struct OwnIdentity {
  std::uint32_t pid = 0;
  bool session_known = false;
  std::uint32_t session_id = 0;
  std::string owner_sid;  // empty when the own process or its owner is not found
};

// None when the list, refreshed for this one id, does not hold it.
std::optional<ProcessIdentity> lookup_process_identity(platform::ProcessList& list,
                                                       std::uint32_t pid);

// The identity of the process `pid` read through `list`.
OwnIdentity read_own_identity(platform::ProcessList& list, std::uint32_t pid);

// This process's identity, read through the system's process list at the first call.
const OwnIdentity& own_process_identity();

// The processes started by `root`, by its children and so on (the window's web view
// processes), not `root` itself. A child counts only when it did not start before its
// parent, so a parent id that the system handed out again claims no stranger.
std::set<std::uint32_t> descendants_of(const std::vector<platform::ProcessSample>& processes,
                                       std::uint32_t root);

}  // namespace corvantix::performance
