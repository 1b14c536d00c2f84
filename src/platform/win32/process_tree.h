#pragma once
// Ending a whole process tree without taskkill (Wine's taskkill has no "/T").
#include <windows.h>

namespace corvantix::platform::win32 {

// Terminates every descendant of `pid` found in process snapshots, then `pid`
// itself. `root` is a handle of that process when the caller holds one (it keeps
// the id from being reused); otherwise the id is opened. A process counts as a
// descendant only when it started after its parent, so a stranger that inherited a
// dead parent's id is left alone. True when the process was running and has ended.
bool terminate_tree_by_snapshot(DWORD pid, HANDLE root);

}  // namespace corvantix::platform::win32
