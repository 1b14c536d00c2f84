#pragma once
// The headless mode's crash hook: every crash lands in the log as a PANIC entry and a
// BACKTRACE entry, then the process ends with the crash exit code.
#include <string>
#include <string_view>

#include "common/panic.h"
#include "platform/context.h"

namespace corvantix {

inline constexpr int kCrashExitCode = 101;

// Installs the hook with its own copy of `log_path` for: `panic` (written where it is
// raised, the process goes on as the panic unwinds), an exception that reaches
// std::terminate, and the faults of the crash port (both end the process with
// kCrashExitCode after writing). Crash reports are not echoed to standard error.
void install_panic_log_hook(std::string log_path);

// Appends "[t] PANIC: <report>\n[t] BACKTRACE:\n<backtrace>\n" to `log_path` in one
// write, both entries with one reading of the clock; nothing when it cannot be opened.
void write_panic_log_entries(const platform::Context& ctx, const std::string& log_path,
                             const PanicInfo& info, std::string_view backtrace);

// The calling thread's stack when CORVANTIX_BACKTRACE is "1", else a one-line note
// that backtraces are disabled.
std::string panic_backtrace_text(const platform::Context& ctx);

}  // namespace corvantix
