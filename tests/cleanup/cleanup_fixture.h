#pragma once
// A fresh data folder for the cleanup tests ("Local\Corvantix" inside a TempRoot), and
// fakes of the ports the cleanup routines reach beside the context: cross-process locks
// that only exclude within the process, a Recycle Bin that records what it is handed,
// and a shell opener that records what it would show.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "platform/process_lock.h"
#include "platform/recycle_bin.h"
#include "platform/shell_open.h"
#include "support/temp_root.h"
#ifndef _WIN32
#include "platform/linux/standin.h"
#endif

namespace corvantix::testing {

class InProcessLocks final : public platform::ProcessLocks {
 public:
  Result<std::unique_ptr<platform::HeldProcessLock>> acquire(
      const std::string& path) const override {
    std::lock_guard lock(mutex_);
    acquired_.push_back(path);
    return std::unique_ptr<platform::HeldProcessLock>(std::make_unique<Held>(exclusive_));
  }
  std::vector<std::string> acquired() const {
    std::lock_guard lock(mutex_);
    return acquired_;
  }

 private:
  class Held final : public platform::HeldProcessLock {
   public:
    explicit Held(std::mutex& m) : lock_(m) {}

   private:
    std::lock_guard<std::mutex> lock_;
  };
  mutable std::mutex exclusive_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> acquired_;
};

// Records each path; moves it into `holding` (a folder of the test) so that it is gone
// from its place, or fails with `error`.
class RecordingBin final : public platform::RecycleBin {
 public:
  RecordingBin(const platform::Context& ctx, std::string holding,
               std::optional<std::string> error = std::nullopt)
      : ctx_(ctx), holding_(std::move(holding)), error_(std::move(error)) {}

  Status recycle(const std::string& path) const override {
    handed_.push_back(path);
    if (error_) return make_error(*error_);
    if (Status made = ctx_.fs->create_directories(holding_); !made) return made;
    return ctx_.fs->rename(path, winpath::join(holding_, std::to_string(handed_.size())));
  }

  const std::vector<std::string>& handed() const { return handed_; }

 private:
  const platform::Context& ctx_;
  std::string holding_;
  std::optional<std::string> error_;
  mutable std::vector<std::string> handed_;
};

struct ShellCall {
  std::string what;  // "select", "folder", "recycle-bin", "notepad", "uri"
  std::string path;
  bool operator==(const ShellCall&) const = default;
};

class RecordingShell final : public platform::ShellOpen {
 public:
  explicit RecordingShell(std::optional<std::string> error = std::nullopt)
      : error_(std::move(error)) {}
  Status show_selected(const std::string& path) const override { return record("select", path); }
  Status open_folder(const std::string& folder) const override { return record("folder", folder); }
  Status open_recycle_bin() const override { return record("recycle-bin", ""); }
  Status open_in_notepad(const std::string& file) const override { return record("notepad", file); }
  Status open_uri(const std::string& uri) const override { return record("uri", uri); }
  const std::vector<ShellCall>& calls() const { return calls_; }

 private:
  Status record(const char* what, const std::string& path) const {
    calls_.push_back({what, path});
    if (error_) return make_error(*error_);
    return Status::success();
  }
  std::optional<std::string> error_;
  mutable std::vector<ShellCall> calls_;
};

// A TempRoot whose local application-data folder is its folder "Local".
class CleanupRoot {
 public:
  CleanupRoot() {
    root_.ctx().folders = std::make_unique<FixedFolders>(
        std::map<platform::KnownFolder, std::string>{{platform::KnownFolder::LocalAppData, local()},
                                                     {platform::KnownFolder::Windows, windows()}});
  }
  platform::Context& ctx() { return root_.ctx(); }
  TempRoot& root() { return root_; }
  std::string path(const std::string& relative) const { return root_.path(relative); }
  std::string write(const std::string& relative, const std::string& content) {
    return root_.write(relative, content);
  }

  std::string local() const { return root_.path("Local"); }
  std::string data_dir() const { return winpath::join(local(), "Corvantix"); }
  std::string audit_log() const { return winpath::join(data_dir(), "audit.log"); }
  std::string audit_log_1() const { return audit_log() + ".1"; }
  std::string windows() const { return root_.path("Windows"); }

  // The lines of "audit.log" as written (empty when there is none).
  std::vector<std::string> audit_lines() {
    std::vector<std::string> out;
    auto text = ctx().fs->read_file(audit_log());
    if (!text) return out;
    std::string_view rest = *text;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      out.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return out;
  }

  // The path the host's own file calls use for a Windows path of this root.
  std::filesystem::path native(const std::string& windows_path) const {
#ifdef _WIN32
    return std::filesystem::u8path(windows_path);
#else
    return platform::linux_standin::to_host(root_.host_root(), windows_path);
#endif
  }

  // A path of this root that ports mapping over the process's own stand-in root see
  // too: on Linux the Z: spelling of the host path.
  std::string process_wide(const std::string& relative) const {
#ifdef _WIN32
    return root_.path(relative);
#else
    return "Z:" + winpath::to_backslashes(native(root_.path(relative)).string());
#endif
  }

 private:
  TempRoot root_;
};

}  // namespace corvantix::testing
