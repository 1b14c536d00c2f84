#pragma once
// A fresh, private Windows folder for one test, and a context whose ports see it.
// Linux: a new stand-in root in the host's temporary folder (C: lives inside it).
// Windows: the real ports and a new folder below %TEMP%.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/context.h"

namespace corvantix::testing {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  // A Windows path of an empty folder that is removed with this object.
  const std::string& dir() const { return dir_; }
  // `dir()` joined with a relative Windows path.
  std::string path(const std::string& relative) const;
  // The ports; on Linux rooted in this object's stand-in root.
  platform::Context& ctx() { return *ctx_; }
  // Host path of the stand-in root (Linux) or empty (Windows).
  const std::string& host_root() const { return host_root_; }

  // Writes a file (parents created) and returns its Windows path.
  std::string write(const std::string& relative, const std::string& content);
  std::string read(const std::string& relative);

 private:
  std::unique_ptr<platform::Context> ctx_;
  std::string dir_;
  std::string host_root_;
};

// The host file behind a Windows path of the root: on Linux the stand-in keeps drive X:
// in the root's folder "X"; on Windows the path is the host path.
inline std::filesystem::path host_path(const TempRoot& root, const std::string& windows_path) {
  std::string p = windows_path;
  if (!root.host_root().empty()) {
    p = root.host_root() + "/" + windows_path.substr(0, 1) + windows_path.substr(2);
    std::replace(p.begin(), p.end(), '\\', '/');
  }
  return std::filesystem::path(std::u8string(p.begin(), p.end()));
}

}  // namespace corvantix::testing
