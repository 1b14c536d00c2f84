// Volumes on Windows: the drive list and the questions about one drive's root.
#include "platform/volumes.h"

#include <windows.h>

#include <memory>
#include <string>

#include "platform/win32/os_error.h"
#include "platform/win32/ports.h"
#include "platform/win32/wide.h"

namespace corvantix::platform::win32 {

namespace {

// The trailing backslash matters: "C:" alone means the current directory on that drive, not its
// root.
std::wstring root_of(char upper_letter) {
  return std::wstring{static_cast<wchar_t>(upper_letter), L':', L'\\'};
}

class Win32Volumes final : public Volumes {
 public:
  std::uint32_t present_letters() const override {
    // Bit 0 is A and bit 25 is Z, so drives C and D alone give 12. A failed call gives 0, the same
    // as no drives.
    return static_cast<std::uint32_t>(GetLogicalDrives()) & ((1u << 26) - 1);
  }

  DriveType drive_type(char upper_letter) const override {
    const UINT type = GetDriveTypeW(root_of(upper_letter).c_str());
    // The cast relies on DriveType using the numbers of the DRIVE_ constants, which end at
    // DRIVE_RAMDISK.
    return type <= DRIVE_RAMDISK ? static_cast<DriveType>(type) : DriveType::unknown;
  }

  Result<std::string> volume_label(char upper_letter) const override {
    wchar_t name[256] = {};
    wchar_t file_system[64] = {};
    // No dialog for an empty floppy or card reader.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const BOOL ok = GetVolumeInformationW(root_of(upper_letter).c_str(), name, 256, nullptr,
                                          nullptr, nullptr, file_system, 64);
    // Read before the error mode is restored, since a later system call may overwrite it.
    const DWORD error = GetLastError();
    SetErrorMode(previous);
    if (!ok) return os_error(error);
    // Guarantees a terminator, so the view's length scan stays inside the buffer.
    name[255] = L'\0';
    return from_wide(std::wstring_view(name));
  }

  Result<DiskSpace> disk_space(char upper_letter) const override {
    ULARGE_INTEGER caller{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER all_free{};
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const BOOL ok = GetDiskFreeSpaceExW(root_of(upper_letter).c_str(), &caller, &total, &all_free);
    const DWORD error = GetLastError();
    SetErrorMode(previous);
    if (!ok) return os_error(error);
    // The caller's free space can be below the total free space when disk quotas apply.
    return DiskSpace{total.QuadPart, caller.QuadPart, all_free.QuadPart};
  }
};

}  // namespace

std::unique_ptr<Volumes> make_volumes() { return std::make_unique<Win32Volumes>(); }

}  // namespace corvantix::platform::win32
