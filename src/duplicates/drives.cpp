/*
 * Turns the bit mask of present drive letters into one record per drive, asking the volume
 * interface about each letter in turn. A label or space query that fails leaves its fields unset,
 * and the drive is still listed.
 */
#include "duplicates/drives.h"

namespace corvantix::duplicates {

std::string drive_kind_name(platform::DriveType type) {
  switch (type) {
    case platform::DriveType::removable:
      return "removable";
    case platform::DriveType::fixed:
      return "fixed";
    case platform::DriveType::remote:
      return "network";
    case platform::DriveType::cdrom:
      return "cdrom";
    case platform::DriveType::ramdisk:
      return "ramdisk";
    default:
      return "unknown";
  }
}

std::vector<DriveInfo> list_logical_drives(const platform::Volumes* volumes) {
  std::vector<DriveInfo> drives;
  if (volumes == nullptr) return drives;
  const std::uint32_t present = volumes->present_letters();
  // Bit 0 stands for A and bit 25 for Z, so a mask of binary 1100 yields C and D.
  for (int bit = 0; bit < 26; ++bit) {
    if ((present & (1u << bit)) == 0) continue;
    const char letter = static_cast<char>('A' + bit);
    DriveInfo drive;
    drive.letter = std::string(1, letter);
    const platform::DriveType type = volumes->drive_type(letter);
    drive.kind = drive_kind_name(type);
    // An empty label is treated like a failed query, so a label that is set is never blank.
    if (auto label = volumes->volume_label(letter); label && !label->empty()) {
      drive.label = std::move(*label);
    }
    // Asking a CD drive for its space would spin up the disc.
    if (type != platform::DriveType::cdrom) {
      if (auto space = volumes->disk_space(letter)) {
        drive.total_bytes = space->total_bytes;
        drive.free_bytes = space->free_bytes_for_caller;
      }
    }
    drives.push_back(std::move(drive));
  }
  return drives;
}

}  // namespace corvantix::duplicates
