#pragma once
// The audit log: every change the program makes to the machine, one compact JSON object
// per line in "audit.log" in the data folder, with one earlier generation kept as
// "audit.log.1".
//
// The window, runs without a window and the elevated worker append to the same file at
// once. Each line goes out in one append, so lines never mix. Rotation is the one
// read-modify-write: the size is tested again under the log's cross-process lock before
// the log is moved aside, so two appenders that both find it full rotate it once, and
// the lines of neither are lost.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "platform/context.h"
#include "platform/process_lock.h"
#include "platform/shell_open.h"
#include "wire/record.h"

namespace corvantix::cleanup {

// A log of this many bytes or more is moved aside before the next line is written.
inline constexpr std::uint64_t kAuditRotateBytes = 10'485'760;

// One line as read back; missing or mistyped members take the defaults below.
struct AuditEntry {
  std::string ts;
  std::string action;
  std::string target;
  std::uint64_t bytes = 0;
  bool ok = true;
  std::optional<std::string> error;

  bool operator==(const AuditEntry&) const = default;
};

// The data folder (".\Corvantix" when it cannot be resolved) joined with "audit.log";
// computed at every use, nothing created.
std::string audit_log_path(const platform::Context& ctx);
// The previous generation: "audit.log.1" beside it.
std::string audit_log_rotated_path(const platform::Context& ctx);

// Appends one line with the current UTC time; never reports a failure (a line that
// cannot be written is lost, a failed rotation is tried again at the next append).
// `locks` guard the rotation across processes.
void audit_log_append(const platform::Context& ctx, const platform::ProcessLocks& locks,
                      std::string_view action, std::string_view target, std::uint64_t bytes,
                      bool ok, std::optional<std::string_view> error);
// The same with the system's cross-process locks.
void audit_log_append(const platform::Context& ctx, std::string_view action,
                      std::string_view target, std::uint64_t bytes, bool ok,
                      std::optional<std::string_view> error);

// The system's cross-process locks, made once.
const platform::ProcessLocks& system_process_locks();

// "audit.log.1" then "audit.log", oldest line first. A missing, unreadable or not UTF-8
// file is skipped whole, a line that is not one JSON value alone.
std::vector<AuditEntry> read_audit_log(const platform::Context& ctx);

// Empties "audit.log" when it exists (the system's text when that fails, and nothing
// else happens), then deletes "audit.log.1" when it exists (a failure is ignored).
Status clear_audit_log(const platform::Context& ctx);

// Bytes of both files, a missing one counting 0; stops at the largest value.
std::uint64_t audit_log_size(const platform::Context& ctx);

// Creates the data folder and an empty log when missing (the system's text when that
// fails), shows the log in Notepad (a failure to start it is ignored) and answers the
// log's path.
Result<std::string> open_audit_log(const platform::Context& ctx, const platform::ShellOpen& shell);

}  // namespace corvantix::cleanup

namespace corvantix::wire {

// The form sent to the page (the file keeps its keys in alphabetical order instead).
template <>
struct Record<cleanup::AuditEntry> {
  static constexpr std::string_view name = "AuditEntry";
  static constexpr auto fields = std::make_tuple(
      field("ts", &cleanup::AuditEntry::ts), field("action", &cleanup::AuditEntry::action),
      field("target", &cleanup::AuditEntry::target), field("bytes", &cleanup::AuditEntry::bytes),
      field("ok", &cleanup::AuditEntry::ok), field("error", &cleanup::AuditEntry::error));
};

}  // namespace corvantix::wire
