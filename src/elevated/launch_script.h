#pragma once
// The Windows PowerShell script that starts the worker through the UAC prompt, and the
// reading of what it prints. The same reading serves every launcher of the worker (the
// elevated client, the maintenance runner) and every platform.
//
// The script prints "PID:<id>" once the worker runs and "EXIT:<code>" when it has ended;
// a failure (a declined prompt among them) prints "ERRCODE:<Win32 code>" and
// "ERR:<message>". Output is UTF-8 whatever the console's code page, so a localized
// message reads as text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "elevated/run_error.h"

namespace corvantix::elevated {

// Win32 code of a declined UAC prompt (ERROR_CANCELLED).
inline constexpr std::int64_t kPromptDeclinedCode = 1223;

// Both paths travel as single-quoted literals (every quote character doubled). The task
// path element also carries double quotes inside the literal: Start-Process joins its
// argument list with spaces and adds no quotes, so a path with a space would otherwise
// reach the worker in pieces. `digest` is the hex SHA-256 of the task file's bytes.
// The script with its three slots (generated at build time from
// src/elevated/scripts/launch_worker.ps1 by cmake/embedded_scripts.cmake); the
// elevation port takes no environment, so the values are filled in as literals.
std::string_view launch_worker_script();

std::string compose_launch_script(std::string_view executable, std::string_view task_path,
                                  std::string_view digest);

// Reads the launcher's output one line at a time and decides the outcome.
class LaunchTranscript {
 public:
  // A line as printed, without its line break; a byte-order mark before the first is
  // dropped. A line that is not valid UTF-8 ends the reading: it and everything after it
  // are ignored.
  void add_line(std::string_view line);

  // None when the worker ended with 0 (its result file is then read); else why not, in
  // this order: an error line (UserDeclined for 1223 or a text holding "cancel" in any
  // letter case, else LaunchFailed with the text), a non-zero or unreadable exit code
  // (WorkerFailed, -1 for unreadable), no exit line (LaunchFailed).
  std::optional<ElevatedRunError> decision() const;

 private:
  bool ended_ = false;
  bool first_line_ = true;
  std::optional<std::string> error_;
  std::optional<std::int64_t> error_code_;
  std::optional<std::int32_t> exit_code_;
};

}  // namespace corvantix::elevated
