#pragma once
// The Start-menu shortcut "Corvantix.lnk" that carries the application identifier, so
// that toasts (also those of runs without a window) are attributed to the program.
// The marker ".aumid-bound" in the data folder remembers for which identifier and
// executable the shortcut was last written; it is rewritten only when out of date.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/context.h"
#include "platform/shell_identity.h"

namespace corvantix::identity {

enum class ShortcutOutcome { written, up_to_date };

// The shortcut's one-line description.
inline constexpr std::string_view kShortcutDescription =
    "Corvantix - Clean, tune and maintain Windows";

// The identifier, one line feed and the executable's path; no line break at the end.
std::string binding_text(std::string_view app_id, std::string_view exe_path);

// Data folder joined with ".aumid-bound"; unresolved when the local application-data
// folder is (no "." stand-in here).
std::optional<std::string> aumid_marker_path(const platform::Context& ctx);

// Writes the binding as the marker's whole content, creating its folder. Errors:
// "no LOCALAPPDATA", "create <folder>: <text>", "write <path>: <text>".
Status write_aumid_marker(const platform::Context& ctx, std::string_view binding);

// The first regular file of "icon.ico", "resources\icons\icon.ico",
// "..\..\icons\icon.ico" and "..\..\..\icons\icon.ico" beside the executable, in its
// canonical long-path form ("\\?\C:\..."); unresolved when there is none.
std::optional<std::string> find_shortcut_icon(const platform::Context& ctx,
                                              std::string_view exe_path);

// Writes the shortcut unless it exists and the marker holds the current binding.
// The error names the failing step ("current_exe: ...", "%APPDATA% is not set", ...).
Result<ShortcutOutcome> write_aumid_shortcut(const platform::Context& ctx,
                                             const platform::ShellIdentity& shell,
                                             std::string_view app_id);

// The line printed for an outcome (with its line break), none when up to date.
std::optional<std::string> aumid_shortcut_message(const Result<ShortcutOutcome>& outcome,
                                                  std::string_view app_id);

// Runs write_aumid_shortcut with the application identifier at most once per process
// (later calls do nothing) and prints its message to standard error.
void ensure_aumid_shortcut(const platform::Context& ctx, const platform::ShellIdentity& shell);
// The same with the process-wide context and the system's shell.
void ensure_aumid_shortcut();

}  // namespace corvantix::identity
