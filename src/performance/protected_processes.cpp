/*
 * Decides which processes belong to Windows itself or to this program's web view. Names are
 * matched against fixed tables ignoring ASCII case, and paths against folders below the Windows
 * directory. Web view processes are found by combining a name match with the descendant walk of
 * the process identity code.
 */
#include "performance/protected_processes.h"

#include <algorithm>

#include "core/text.h"
#include "core/unicode_case.h"
#include "performance/process_identity.h"

namespace corvantix::performance {

// The array size must equal the number of names: a missing one would leave an empty entry, which
// an empty file name would match.
const std::array<std::string_view, 32> critical_shell_processes = {
    "smss.exe",
    "csrss.exe",
    "wininit.exe",
    "winlogon.exe",
    "services.exe",
    "lsass.exe",
    "lsm.exe",
    "lsaiso.exe",
    "svchost.exe",
    "explorer.exe",
    "dwm.exe",
    "audiodg.exe",
    "fontdrvhost.exe",
    "sihost.exe",
    "ctfmon.exe",
    "conhost.exe",
    "taskhostw.exe",
    "dllhost.exe",
    "RuntimeBroker.exe",
    "SearchHost.exe",
    "SearchIndexer.exe",
    "SearchProtocolHost.exe",
    "SearchFilterHost.exe",
    "ShellExperienceHost.exe",
    "StartMenuExperienceHost.exe",
    "ApplicationFrameHost.exe",
    "TextInputHost.exe",
    "spoolsv.exe",
    "MsMpEng.exe",
    "MpDefenderCoreService.exe",
    "NisSrv.exe",
    "SecurityHealthService.exe",
};

namespace {

// What the web view runtime's processes below the window are called, compared ignoring
// ASCII case: WebView2's, and WebKitGTK's helpers with the sandbox that may wrap them.
constexpr std::array<std::string_view, 5> kWebViewRuntime = {
    "msedgewebview2.exe", "WebKitWebProcess", "WebKitNetworkProcess", "WebKitGPUProcess", "bwrap"};

bool named_in(std::string_view name, auto const& table) {
  return std::any_of(table.begin(), table.end(),
                     [name](std::string_view n) { return eq_ignore_ascii_case(n, name); });
}

}  // namespace

bool is_critical_shell_process(std::string_view file_name) {
  return named_in(file_name, critical_shell_processes);
}

// `app_id` must already be normalised, as only the Windows folder is converted here. The closing
// backslash keeps "c:\windows\system32x\a.exe" from matching. `windows_dir` is expected without a
// trailing separator, since each folder text brings its own.
bool in_windows_system_folder(std::string_view app_id, std::string_view windows_dir) {
  std::string windows = unicode_lower(windows_dir);
  std::replace(windows.begin(), windows.end(), '/', '\\');
  for (std::string_view folder : {"\\system32\\", "\\syswow64\\", "\\systemapps\\"}) {
    if (app_id.starts_with(windows + std::string(folder))) return true;
  }
  return false;
}

std::string windows_folder(const platform::Context& ctx) {
  // A variable that is set but empty is treated like an unset one, so the result is never empty.
  std::string folder = ctx.env->get("SystemRoot").value_or("");
  if (folder.empty()) folder = ctx.env->get("WinDir").value_or("");
  if (folder.empty()) folder = "C:\\Windows";
  return folder;
}

std::string process_file_name(const platform::ProcessSample& p) {
  if (!p.exe_path) return p.name;
  // Accepts both separators; a path that ends in one has no file name, and the listed name is used
  // instead.
  const std::size_t slash = p.exe_path->find_last_of("\\/");
  std::string file_name = slash == std::string::npos ? *p.exe_path : p.exe_path->substr(slash + 1);
  return file_name.empty() ? p.name : file_name;
}

std::set<std::uint32_t> web_view_processes(const std::vector<platform::ProcessSample>& processes,
                                           std::uint32_t own_pid) {
  const std::set<std::uint32_t> below = descendants_of(processes, own_pid);
  std::set<std::uint32_t> found;
  for (const platform::ProcessSample& p : processes) {
    // Only direct children are tested by name. The `below` test adds the start time check, which a
    // bare parent id lacks.
    if (p.parent_pid != own_pid || !below.contains(p.pid)) continue;
    if (!named_in(process_file_name(p), kWebViewRuntime)) continue;
    found.insert(p.pid);
    // Everything under a matched child is taken whatever its name. If 10 is the own pid,
    // "msedgewebview2.exe" 20 is its child and 21 is a child of 20, the result is {20, 21};
    // another program started by 10 stays out.
    found.merge(descendants_of(processes, p.pid));
  }
  return found;
}

}  // namespace corvantix::performance
