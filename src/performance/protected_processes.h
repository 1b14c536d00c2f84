#pragma once
// The processes that are never put to sleep, whoever asks: the shell's critical
// processes, programs of the Windows system folders and this program itself with the
// web view that draws its window.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/process_list.h"

namespace corvantix::performance {

// Executable file names never offered for sleeping (compared ignoring ASCII case).
extern const std::array<std::string_view, 32> critical_shell_processes;

bool is_critical_shell_process(std::string_view file_name);

// Whether the app id lies in System32, SysWOW64 or SystemApps of `windows_dir`.
bool in_windows_system_folder(std::string_view app_id, std::string_view windows_dir);

// "SystemRoot", else "WinDir", else "C:\Windows".
std::string windows_folder(const platform::Context& ctx);

// The file name of the executable path, or the listed name when the path has none.
std::string process_file_name(const platform::ProcessSample& p);

// The web view's processes below this program: its children that are the web view
// runtime (msedgewebview2.exe on Windows, WebKitGTK's helpers on the Linux stand-in) and
// everything they started. Other programs that this program started, such as an
// uninstaller, are the user's and not part of it.
std::set<std::uint32_t> web_view_processes(const std::vector<platform::ProcessSample>& processes,
                                           std::uint32_t own_pid);

}  // namespace corvantix::performance
