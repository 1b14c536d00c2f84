#pragma once
// The virtual disk files of WSL distributions, Docker Desktop and Hyper-V in the user's
// profile and the public documents, largest first. Only reads: the file system and the
// process list through tasklist.exe.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::disk {

struct DiskImage {
  std::string id;  // the path; what compact_disk_image takes
  std::string display_name;
  std::string kind;  // "WSL", "Docker" or "Hyper-V"
  std::optional<std::string> package;
  std::string path;
  std::uint64_t size_bytes = 0;
  std::optional<std::string> last_modified;  // RFC 3339, "+00:00"
  bool running = false;
  std::optional<std::string> note;
  bool operator==(const DiskImage&) const = default;
};

// The public Hyper-V folder, scanned whether USERPROFILE is set or not.
inline constexpr std::string_view kPublicHyperVFolder =
    "C:\\Users\\Public\\Documents\\Hyper-V\\Virtual Hard Disks";

// Whether tasklist.exe (by its full path under System32) lists a process of that image
// name; false when tasklist cannot be started.
bool is_image_running(const platform::Context& ctx, std::string_view image_name);

// WSL, then Docker, then Hyper-V, each in listing order, then stably by size, largest
// first. Never fails: what cannot be read is left out.
std::vector<DiskImage> discover_disk_images(const platform::Context& ctx);

}  // namespace corvantix::disk

namespace corvantix::wire {

template <>
struct Record<disk::DiskImage> {
  using R = disk::DiskImage;
  static constexpr std::string_view name = "DiskImage";
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("displayName", &R::display_name), field("kind", &R::kind),
      field("package", &R::package), field("path", &R::path), field("sizeBytes", &R::size_bytes),
      field("lastModified", &R::last_modified), field("running", &R::running),
      field("note", &R::note));
};

}  // namespace corvantix::wire
