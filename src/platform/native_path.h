#pragma once
// The path a library that opens files itself (SQLite) is given for a Windows path of
// the file-system port: the path itself on Windows, the host path behind the stand-in
// drive on Linux. A file system that maps paths says so by implementing NativePaths.
#include <string>

#include "core/result.h"
#include "platform/file_system.h"

namespace corvantix::platform {

class NativePaths {
 public:
  virtual ~NativePaths() = default;
  virtual Result<std::string> native_path(const std::string& path) const = 0;
};

inline Result<std::string> native_path(const FileSystem& fs, const std::string& path) {
  if (const auto* mapped = dynamic_cast<const NativePaths*>(&fs)) return mapped->native_path(path);
  return path;
}

}  // namespace corvantix::platform
