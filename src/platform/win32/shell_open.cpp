// Shell-open port: Explorer and Notepad started with CreateProcessW by their full paths
// (a bare name would run whatever the program search finds first), without a console
// window; both process handles are closed at once, nothing waits for them.
#include "platform/shell_open.h"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "core/winpath.h"
#include "platform/process.h"
#include "platform/win32/handle.h"
#include "platform/win32/os_error.h"
#include "platform/win32/system_paths.h"
#include "platform/win32/wide.h"

namespace corvantix::platform {

namespace {

std::string windows_directory() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return "C:\\Windows";
  return win32::from_wide({buffer, length});
}

Status start_detached(const std::string& program, const std::string& argument) {
  std::wstring application = win32::to_wide(program);
  std::wstring command_line = win32::to_wide(build_windows_command_line(program, {argument}));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    return win32::last_os_error();
  }
  win32::UniqueHandle process(pi.hProcess);
  win32::UniqueHandle thread(pi.hThread);
  return Status::success();
}

class Win32ShellOpen final : public ShellOpen {
 public:
  Status show_selected(const std::string& path) const override {
    return start_detached(explorer(), "/select," + path);
  }
  Status open_folder(const std::string& folder) const override {
    return start_detached(explorer(), folder);
  }
  Status open_recycle_bin() const override {
    return start_detached(explorer(), "shell:RecycleBinFolder");
  }
  Status open_in_notepad(const std::string& file) const override {
    return start_detached(win32::system_program_path("notepad.exe"), file);
  }
  Status open_uri(const std::string& uri) const override {
    // The shell may hand the URI to a handler over COM; the thread needs an apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring target = win32::to_wide(uri);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Failures come back as error codes rather than message boxes.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    Status status = Status::success();
    if (!ShellExecuteExW(&info)) status = win32::last_os_error();
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
  }

 private:
  static std::string explorer() { return winpath::join(windows_directory(), "explorer.exe"); }
};

}  // namespace

std::unique_ptr<ShellOpen> make_shell_open(const Context&) {
  return std::make_unique<Win32ShellOpen>();
}

}  // namespace corvantix::platform
