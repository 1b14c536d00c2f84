/*
 * Walks the letters A to Z, keeps the fixed drives whose space can be read, and marks the one
 * matching SystemDrive.
 */
#include "disk/disk_space.h"

#include <utility>

#include "core/text.h"

namespace corvantix::disk {

std::string system_drive_letter(const platform::Environment& env) {
  const std::optional<std::string> value = env.get("SystemDrive");
  if (!value || value->empty()) return "C";
  // Takes a whole character, not a byte; one outside A to Z matches no drive, so system_drive
  // stays empty.
  const char32_t first = chars_to_vec(*value).front();
  std::string letter;
  append_utf8(letter, first >= U'a' && first <= U'z' ? first - U'a' + U'A' : first);
  return letter;
}

DiskSpaceReport read_fixed_drive_space(const platform::Volumes* volumes,
                                       const platform::Environment& env) {
  DiskSpaceReport report;
  if (volumes == nullptr) return report;
  const std::string system = system_drive_letter(env);
  const std::uint32_t present = volumes->present_letters();
  for (int bit = 0; bit < 26; ++bit) {
    // Bit 0 stands for A: a mask of 0b1100 gives C and D.
    if ((present & (1u << bit)) == 0) continue;
    const char letter = static_cast<char>('A' + bit);
    if (volumes->drive_type(letter) != platform::DriveType::fixed) continue;
    auto space = volumes->disk_space(letter);
    if (!space) continue;
    DriveSpace drive{std::string(1, letter), space->total_bytes, space->free_bytes_total,
                     system == std::string(1, letter)};
    // Copied before the move below empties the entry.
    if (drive.is_system) report.system_drive = drive;
    report.drives.push_back(std::move(drive));
  }
  return report;
}

}  // namespace corvantix::disk
