#pragma once
// Killing a process with everything it started (Linux has no job objects: the tree is
// read from /proc and frozen before it is killed, so no member forks away meanwhile).
#include <sys/types.h>

#include <vector>

namespace corvantix::platform::linux_standin {

// `pid` (when alive) and every process below it, parents before children.
std::vector<pid_t> process_tree(pid_t pid);

// Kills the tree of `pid`, and the process group `pid` leads when `kill_group` is set
// (descendants that left the tree by a double fork still share that group).
// True when `pid` or its group could be signalled. Ids that name no single process
// (0, 1 and what does not fit a pid) are refused.
bool kill_process_tree(pid_t pid, bool kill_group);

}  // namespace corvantix::platform::linux_standin
