#pragma once
// What kind of entry a FileInfo describes beyond folder and link.
#include <cstdint>

#include "platform/file_system.h"

namespace corvantix::platform {

// FILE_ATTRIBUTE_DEVICE. Windows lists no such entry in a folder; the Linux stand-in sets
// it on a FIFO, socket or device node, which opening for reading can wait on forever.
inline constexpr std::uint32_t kAttributeDevice = 0x40;

// A file whose content can be read: no folder, link, FIFO, socket or device.
inline bool is_regular_file(const FileInfo& info) {
  return !info.is_dir && !info.is_symlink && (info.attributes & kAttributeDevice) == 0;
}

}  // namespace corvantix::platform
