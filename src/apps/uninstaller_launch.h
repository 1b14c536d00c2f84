#pragma once
// Starting one installed program's uninstaller, normal or quiet, without a shell and
// without waiting for it.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "apps/installed_app.h"
#include "core/result.h"
#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::apps {

inline constexpr std::string_view kNoUninstallCommand = "No uninstall command available";
inline constexpr std::string_view kUnparsableUninstallCommand =
    "Uninstall command could not be parsed; refusing to launch";

struct UninstallResult {
  std::string id;
  bool launched = false;
  std::optional<std::string> error;
  std::string command;  // the chosen command as stored; empty when there was none

  bool operator==(const UninstallResult&) const = default;
};

struct UninstallLaunch {
  std::string program;  // as the command names it
  std::string rest;     // after the program, leading white space removed, else verbatim
  // "\"" + program + "\"" and, when there is a rest, " " + rest: the line the child gets
  // (with the resolved path in the quotes when the program is a bare name).
  std::string command_line;
};

// The program and arguments started for a command text: the program always in double
// quotes and the rest verbatim. A NUL, an unclosed or empty quoted program, or a program holding a
// double quote (it would end the quoting early; Windows names cannot hold one), and a
// program path that is not a drive letter, ":" and a separator, are refused with
// kUnparsableUninstallCommand.
Result<UninstallLaunch> parse_uninstall_launch(std::string_view command);

// A program given by bare name ("MsiExec.exe") is looked for in System32, then the
// Windows folder, then PATH without its empty or relative entries, never in the current
// folder or ours; none when it is in none of them. A full path is kept as written.
std::optional<std::string> resolve_uninstall_program(const platform::Context& ctx,
                                                     const std::string& program);

// The quiet command when asked for and present, else the normal one. Never fails: every
// problem comes back in `error` with `launched` false.
UninstallResult launch_uninstaller(const platform::Context& ctx, const InstalledApp& app,
                                   bool quiet);

}  // namespace corvantix::apps

namespace corvantix::wire {

template <>
struct Record<apps::UninstallResult> {
  using R = apps::UninstallResult;
  static constexpr std::string_view name = "UninstallResult";
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("launched", &R::launched),
                      field("error", &R::error), field("command", &R::command));
};

}  // namespace corvantix::wire
