#pragma once
// A volumes port with a fixed table of drives, for tests that need a network, CD or
// removable drive on either build.
#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/result.h"
#include "platform/volumes.h"

namespace corvantix::testing {

struct FakeDrive {
  FakeDrive() = default;
  // A drive given by its type alone has no label and no space.
  FakeDrive(platform::DriveType type, std::string label = {},
            std::optional<platform::DiskSpace> space = {})
      : type(type), label(std::move(label)), space(std::move(space)) {}

  platform::DriveType type = platform::DriveType::fixed;
  std::string label;
  std::optional<platform::DiskSpace> space;  // empty: the query fails
};

class FakeVolumes final : public platform::Volumes {
 public:
  explicit FakeVolumes(std::map<char, FakeDrive> drives) : drives_(std::move(drives)) {}

  std::uint32_t present_letters() const override {
    std::uint32_t mask = 0;
    for (const auto& [letter, drive] : drives_) mask |= 1u << (letter - 'A');
    return mask;
  }
  platform::DriveType drive_type(char upper_letter) const override {
    auto it = drives_.find(upper_letter);
    return it == drives_.end() ? platform::DriveType::no_root_dir : it->second.type;
  }
  Result<std::string> volume_label(char upper_letter) const override {
    auto it = drives_.find(upper_letter);
    if (it == drives_.end()) return make_error("no such drive");
    return it->second.label;
  }
  Result<platform::DiskSpace> disk_space(char upper_letter) const override {
    auto it = drives_.find(upper_letter);
    if (it == drives_.end() || !it->second.space) return make_error("no space answer");
    return *it->second.space;
  }

 private:
  std::map<char, FakeDrive> drives_;
};

}  // namespace corvantix::testing
