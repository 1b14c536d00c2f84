#pragma once
// In-place overwrite port for the shredder: an existing file opened for writing without
// truncation or creation, so each pass rewrites the blocks the data lies in. The file
// system port only writes whole new contents.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace corvantix::platform {

// Closed when destroyed.
class OverwriteHandle {
 public:
  virtual ~OverwriteHandle() = default;
  // What the open handle is: a link or reparse point itself (its target is not opened),
  // a regular file (not a device or a pipe), and how many names the file has.
  virtual bool is_link() const = 0;
  virtual bool is_regular() const = 0;
  virtual std::uint64_t link_count() const = 0;
  // Back to the first byte.
  virtual Status rewind() = 0;
  // Writes from the current position; interrupted writes are retried. The count of
  // bytes taken, 0 when the system took none.
  virtual Result<std::size_t> write(std::string_view data) = 0;
  // Down to the device.
  virtual Status flush() = 0;
};

class FileOverwriter {
 public:
  virtual ~FileOverwriter() = default;
  // Opens an existing file for writing only, sharing read, write and delete with
  // others; a link at the end of the path is opened itself, not followed. A read-only
  // file is refused with the system's access-denied text.
  virtual Result<std::unique_ptr<OverwriteHandle>> open(const std::string& path) const = 0;
};

// The stand-in maps paths over the stand-in root of the process (CORVANTIX_WINROOT).
std::unique_ptr<FileOverwriter> make_system_file_overwriter();

}  // namespace corvantix::platform
