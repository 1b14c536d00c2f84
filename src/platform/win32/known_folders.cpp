// Known-folder port: SHGetKnownFolderPath, GetTempPathW and GetSystemDirectoryW.
#include <windows.h>
// windows.h first: the shell headers build on its types.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/known_folders.h"
#include "platform/win32/ports.h"
#include "platform/win32/system_paths.h"
#include "platform/win32/wide.h"

namespace corvantix::platform::win32 {

namespace {

// Asks for the current user's folder, as the null token means. Any failure becomes an empty
// result, without the reason.
std::optional<std::string> shell_folder(const KNOWNFOLDERID& id) {
  PWSTR buffer = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &buffer);
  std::optional<std::string> path;
  if (SUCCEEDED(hr) && buffer != nullptr) path = from_wide(buffer);
  // The buffer is the caller's to free whether the call succeeded or not.
  CoTaskMemFree(buffer);
  return path;
}

// Temp has no known-folder identifier, so it comes from GetTempPathW.
std::optional<std::string> temp_folder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  // On success the length leaves out the terminator, so the 262-character buffer holds at most
  // 261. A larger value is the size Windows would have needed, and the buffer then holds no usable
  // path.
  if (length == 0 || length > MAX_PATH + 1) return std::nullopt;
  std::wstring_view path(buffer, length);
  // "C:\...\Temp\" loses its last backslash; a bare drive root keeps it.
  if (path.size() > 3 && path.back() == L'\\') path.remove_suffix(1);
  return from_wide(path);
}

class Win32KnownFolders final : public KnownFolders {
 public:
  // Each call asks Windows again and nothing is cached, so a folder moved while the program runs
  // is reported at its new place.
  std::optional<std::string> path(KnownFolder folder) const override {
    // There is no default case, which lets a compiler warn when a new KnownFolder value is not
    // handled here.
    switch (folder) {
      case KnownFolder::LocalAppData:
        return shell_folder(FOLDERID_LocalAppData);
      case KnownFolder::RoamingAppData:
        return shell_folder(FOLDERID_RoamingAppData);
      case KnownFolder::Profile:
        return shell_folder(FOLDERID_Profile);
      case KnownFolder::ProgramData:
        return shell_folder(FOLDERID_ProgramData);
      case KnownFolder::ProgramFiles:
        return shell_folder(FOLDERID_ProgramFiles);
      case KnownFolder::ProgramFilesX86:
        return shell_folder(FOLDERID_ProgramFilesX86);
      case KnownFolder::Windows:
        return shell_folder(FOLDERID_Windows);
      // Comes from the shared system_directory() and not from the shell lookup the neighbouring
      // cases use.
      case KnownFolder::System32:
        return system_directory();
      case KnownFolder::Desktop:
        return shell_folder(FOLDERID_Desktop);
      case KnownFolder::Downloads:
        return shell_folder(FOLDERID_Downloads);
      case KnownFolder::Documents:
        return shell_folder(FOLDERID_Documents);
      case KnownFolder::StartMenuPrograms:
        return shell_folder(FOLDERID_Programs);
      case KnownFolder::Temp:
        return temp_folder();
    }
    // Reached only by a value outside the cases above.
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<KnownFolders> make_known_folders() { return std::make_unique<Win32KnownFolders>(); }

}  // namespace corvantix::platform::win32
