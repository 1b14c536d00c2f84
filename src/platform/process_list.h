#pragma once
// Process-list port: the running processes with their memory, processor use, owner and
// start time, and the suspend and resume of one process. Windows: a Toolhelp snapshot,
// the process's times, token and working set, NtSuspendProcess / NtResumeProcess of
// ntdll.dll; the Linux stand-in reads /proc and stops processes with SIGSTOP.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace corvantix::platform {

struct ProcessSample {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  std::string name;                      // the executable's file name as the system lists it
  std::optional<std::string> exe_path;   // a Windows path; absent when it cannot be read
  std::optional<std::string> owner_sid;  // the owner's SID text; absent when unknown
  std::uint64_t working_set = 0;         // bytes
  double cpu_percent = 0;                // of one logical processor since the previous refresh
  std::uint64_t start_time = 0;          // seconds since the Unix epoch; 0 when unreadable
};

// An open process, opened for query and for suspend and resume. The calls answer the
// system's status (negative: failed), or none when the system has no such call.
class SuspendHandle {
 public:
  virtual ~SuspendHandle() = default;
  virtual std::optional<std::int32_t> suspend() const = 0;
  virtual std::optional<std::int32_t> resume() const = 0;
  // Whether the opened process has not ended. A process read by its id while the handle
  // is held, and then found still running, is the one the handle holds: its id cannot
  // have passed to another process in between.
  virtual bool running() const = 0;
};

class ProcessList {
 public:
  virtual ~ProcessList() = default;
  // Every process now; the processor use is measured against the previous refresh of
  // this object (0 at the first). Processes that ended are dropped.
  virtual std::vector<ProcessSample> refresh_all() = 0;
  // The one process, with its owner; none when it is not running.
  virtual std::optional<ProcessSample> refresh_one(std::uint32_t pid) = 0;
  // The process's session (ProcessIdToSessionId); none when that fails.
  virtual std::optional<std::uint32_t> session_of(std::uint32_t pid) const = 0;
  virtual std::uint64_t total_memory() const = 0;
  // As GetSystemInfo reports it; may be 0.
  virtual std::uint32_t logical_processors() const = 0;
  // OpenProcess with query-limited and suspend-resume access (0x1800), not inherited.
  // The error is the system's text and the HRESULT: "... (0x80070005)".
  virtual Result<std::unique_ptr<SuspendHandle>> open_for_suspend(std::uint32_t pid) const = 0;
};

// The system's process list. On Linux executable paths take their Windows form through
// the stand-in root's drive mapping.
std::unique_ptr<ProcessList> make_process_list();

}  // namespace corvantix::platform
