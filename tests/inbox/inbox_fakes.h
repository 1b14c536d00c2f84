#pragma once
// Fakes of the toast and cross-process lock ports, and a stand-in root whose local
// application-data folder is a fresh folder of the test.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "platform/process_lock.h"
#include "platform/toast.h"
#include "support/temp_root.h"

namespace corvantix::testing {

// Counts acquisitions; fails each one with `error` when given.
class FakeLocks final : public platform::ProcessLocks {
 public:
  explicit FakeLocks(std::optional<std::string> error = std::nullopt) : error_(std::move(error)) {}
  Result<std::unique_ptr<platform::HeldProcessLock>> acquire(
      const std::string& path) const override {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
    if (error_) return make_error(*error_);
    return std::unique_ptr<platform::HeldProcessLock>(
        std::make_unique<platform::HeldProcessLock>());
  }
  std::vector<std::string> paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  std::optional<std::string> error_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> paths_;
};

struct ShownToast {
  std::string app_id, title, text;
  bool operator==(const ShownToast&) const = default;
};

// Records each toast; fails with `error` when given.
class FakeToasts final : public platform::Toasts {
 public:
  explicit FakeToasts(std::optional<std::string> error = std::nullopt) : error_(std::move(error)) {}
  Status show(const std::string& app_id, const std::string& title,
              const std::string& text) const override {
    shown_.push_back({app_id, title, text});
    if (error_) return make_error(*error_);
    return Status::success();
  }
  const std::vector<ShownToast>& shown() const { return shown_; }

 private:
  std::optional<std::string> error_;
  mutable std::vector<ShownToast> shown_;
};

// A TempRoot whose Local AppData is its folder "Local" (not created) and whose clock
// stands at sample_instant(0).
class InboxRoot {
 public:
  InboxRoot() {
    root_.ctx().folders =
        std::make_unique<FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::LocalAppData, local()}});
    root_.ctx().clock = std::make_unique<FixedClock>(sample_instant(0));
  }
  platform::Context& ctx() { return root_.ctx(); }
  TempRoot& root() { return root_; }
  std::string local() const { return root_.path("Local"); }
  std::string data_dir() const { return winpath::join(local(), "Corvantix"); }
  std::string inbox() const { return winpath::join(data_dir(), "notification-inbox.json"); }

 private:
  TempRoot root_;
};

}  // namespace corvantix::testing
