#pragma once
// Size and free space of every fixed drive, and which of them Windows runs from. The
// free bytes are all of the volume's, not what the caller's quota leaves; a drive whose
// space cannot be read is left out.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/environment.h"
#include "platform/volumes.h"
#include "wire/record.h"

namespace corvantix::disk {

struct DriveSpace {
  std::string letter;  // one upper-case letter, no colon
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;
  bool is_system = false;
  bool operator==(const DriveSpace&) const = default;
};

struct DiskSpaceReport {
  std::optional<DriveSpace> system_drive;  // a copy of its entry; none when not listed
  std::vector<DriveSpace> drives;          // letter order
  bool operator==(const DiskSpaceReport&) const = default;
};

// The first character of "SystemDrive", an ASCII letter upper-cased; "C" when the
// variable is unset or empty.
std::string system_drive_letter(const platform::Environment& env);

// No drives when `volumes` is null.
DiskSpaceReport read_fixed_drive_space(const platform::Volumes* volumes,
                                       const platform::Environment& env);

}  // namespace corvantix::disk

namespace corvantix::wire {

template <>
struct Record<disk::DriveSpace> {
  static constexpr std::string_view name = "DriveSpace";
  static constexpr auto fields =
      std::make_tuple(field("letter", &disk::DriveSpace::letter),
                      field("totalBytes", &disk::DriveSpace::total_bytes),
                      field("freeBytes", &disk::DriveSpace::free_bytes),
                      field("isSystem", &disk::DriveSpace::is_system));
};

template <>
struct Record<disk::DiskSpaceReport> {
  static constexpr std::string_view name = "DiskSpaceReport";
  static constexpr auto fields =
      std::make_tuple(field("systemDrive", &disk::DiskSpaceReport::system_drive),
                      field("drives", &disk::DiskSpaceReport::drives));
};

}  // namespace corvantix::wire
