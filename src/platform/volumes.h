#pragma once
// Volumes port: which drive letters exist, what kind of drive each is, its volume label
// and its space. Windows: GetLogicalDrives, GetDriveTypeW, GetVolumeInformationW and
// GetDiskFreeSpaceExW on the letter's root ("C:\"). Linux stand-in: the one-letter
// folders of the stand-in root and Z: (the host's "/"), with kind and label from the
// root's "drives.txt" (see make_volumes in platform/linux/standin.h) and space from
// statvfs of the mapped host folder.
//
// Every call asks the system afresh; the per-letter cache of network drives lives with
// its users (cleanup::is_network_drive).
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"

namespace corvantix::platform {

// The values GetDriveTypeW answers.
enum class DriveType : std::uint32_t {
  unknown = 0,
  no_root_dir = 1,
  removable = 2,
  fixed = 3,
  remote = 4,
  cdrom = 5,
  ramdisk = 6,
};

struct DiskSpace {
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes_for_caller = 0;  // with the caller's quota applied
  std::uint64_t free_bytes_total = 0;
  bool operator==(const DiskSpace&) const = default;
};

class Volumes {
 public:
  virtual ~Volumes() = default;
  // Bit 0 for A: to bit 25 for Z:, set for each letter that names a drive now.
  virtual std::uint32_t present_letters() const = 0;
  // `upper_letter` is 'A' to 'Z'; a letter without a drive is no_root_dir.
  virtual DriveType drive_type(char upper_letter) const = 0;
  // The volume name as the system keeps it, possibly empty.
  virtual Result<std::string> volume_label(char upper_letter) const = 0;
  virtual Result<DiskSpace> disk_space(char upper_letter) const = 0;
};

}  // namespace corvantix::platform
