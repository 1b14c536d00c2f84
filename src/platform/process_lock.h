#pragma once
// Cross-process lock port: keeps other processes of this program (a scheduled run
// beside the window) out of a read-modify-write of one file. Windows: a named mutex
// per file; Linux: flock on a sibling lock file.
#include <memory>
#include <string>

#include "core/result.h"

namespace corvantix::platform {

// Held until destroyed; destroy it on the thread that acquired it (a Windows mutex
// belongs to its thread).
class HeldProcessLock {
 public:
  virtual ~HeldProcessLock() = default;
};

class ProcessLocks {
 public:
  virtual ~ProcessLocks() = default;
  // Waits until no other process holds the lock of `guarded_path` (a Windows path;
  // every user of one file names it the same way). The folder of the path must exist.
  // A lock left by a process that died is taken over.
  virtual Result<std::unique_ptr<HeldProcessLock>> acquire(
      const std::string& guarded_path) const = 0;
};

struct Context;

// The locks of the system's own files (the default stand-in root on Linux).
std::unique_ptr<ProcessLocks> make_system_process_locks();
// The locks of the files `ctx` sees, which must outlive them: on Linux the lock files
// lie behind the context's own drives (a context over another stand-in root locks
// there, as that root's other processes do); on Windows they are the system's.
std::unique_ptr<ProcessLocks> make_process_locks(const Context& ctx);

}  // namespace corvantix::platform
