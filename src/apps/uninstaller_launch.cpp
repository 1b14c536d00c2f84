#include "apps/uninstaller_launch.h"

#include <vector>

#include "core/text.h"
#include "core/unicode_class.h"
#include "core/winpath.h"

namespace corvantix::apps {

namespace {

Result<UninstallLaunch> refuse() { return make_error(std::string(kUnparsableUninstallCommand)); }

bool is_file(const platform::Context& ctx, const std::string& path) {
  auto info = ctx.fs->stat(path);
  return info && !info->is_dir;
}

}  // namespace

Result<UninstallLaunch> parse_uninstall_launch(std::string_view command) {
  const std::string s = trim_unicode(command);
  if (s.find('\0') != std::string::npos) return refuse();
  std::string program;
  std::string rest;
  if (!s.empty() && s.front() == '"') {
    const std::size_t close = s.find('"', 1);
    if (close == std::string::npos || close == 1) return refuse();
    program = s.substr(1, close - 1);
    rest = trim_start_white_space(std::string_view(s).substr(close + 1));
  } else {
    const std::vector<char32_t> chars = chars_to_vec(s);
    std::size_t cut = 0;
    while (cut < chars.size() && !is_white_space(chars[cut])) ++cut;
    const auto middle = chars.begin() + static_cast<std::ptrdiff_t>(cut);
    program = string_from_chars({chars.begin(), middle});
    rest = trim_start_white_space(string_from_chars({middle, chars.end()}));
  }
  if (program.empty() || program.find('"') != std::string::npos) return refuse();
  // A path other than "X:\..." would be found through the current folder (sub\x.exe,
  // ..\x.exe, C:x.exe) or on another machine or device: only a bare name is searched.
  if (program.find_first_of("\\/:") != std::string::npos && !winpath::is_drive_absolute(program)) {
    return refuse();
  }
  UninstallLaunch launch{program, rest, "\"" + program + "\""};
  if (!rest.empty()) launch.command_line += " " + rest;
  return launch;
}

std::optional<std::string> resolve_uninstall_program(const platform::Context& ctx,
                                                     const std::string& program) {
  if (program.find_first_of("\\/:") != std::string::npos) return program;
  // CreateProcess would append ".exe" to a name without an extension.
  const std::string name = winpath::extension(program).empty() ? program + ".exe" : program;
  const std::string windows = ctx.env->get("SystemRoot").value_or("C:\\Windows");
  for (const std::string& candidate :
       {ctx.processes->system_program(name), winpath::join(windows, name)}) {
    if (is_file(ctx, candidate)) return candidate;
  }
  return ctx.processes->find_in_path(name);
}

UninstallResult launch_uninstaller(const platform::Context& ctx, const InstalledApp& app,
                                   bool quiet) {
  UninstallResult result;
  result.id = app.id;
  const std::optional<std::string>& chosen =
      quiet && app.quiet_uninstall_string ? app.quiet_uninstall_string : app.uninstall_string;
  if (!chosen || trim_unicode(*chosen).empty()) {
    result.error = std::string(kNoUninstallCommand);
    return result;
  }
  result.command = *chosen;
  Result<UninstallLaunch> launch = parse_uninstall_launch(*chosen);
  if (!launch) {
    result.error = launch.error();
    return result;
  }
  platform::ProcessSpec spec;
  // A bare name found nowhere is handed on as it is, so that the failure reads as the
  // system words it.
  spec.program = resolve_uninstall_program(ctx, launch->program).value_or(launch->program);
  // Raw arguments: the rest reaches the child as written (the process port quotes the
  // program and adds nothing else), split by the Windows rules on the Linux stand-in.
  spec.raw_args = launch->rest;
  Result<std::uint32_t> started = ctx.processes->spawn_detached(spec);
  if (!started) {
    result.error = started.error();
    return result;
  }
  result.launched = true;
  return result;
}

}  // namespace corvantix::apps
