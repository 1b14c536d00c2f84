#pragma once
// The three Uninstall roots and the UserAssist root of one test, below its own registry
// key, so that the same fixtures load into the emulated registry on Linux and into the
// real one (through reg.exe) under Wine.
#include <array>
#include <string>

#include "apps/installed_listing.h"
#include "fixtures/registry/test_registry.h"

namespace corvantix::testing {

class AppsRegistry {
 public:
  explicit AppsRegistry(TempRoot& root)
      : test_(root),
        paths_{test_.key("HKLM"), test_.key("WOW"), test_.key("HKCU")},
        roots_{apps::UninstallRoot{"HKLM", platform::RegistryHive::current_user, paths_[0]},
               apps::UninstallRoot{"HKLM-WOW64", platform::RegistryHive::current_user, paths_[1]},
               apps::UninstallRoot{"HKCU", platform::RegistryHive::current_user, paths_[2]}},
        userassist_(test_.key("UserAssist")) {}

  TestRegistry& test() { return test_; }
  const platform::Registry& registry() const { return test_.registry(); }
  std::span<const apps::UninstallRoot> roots() const { return roots_; }
  const std::string& userassist() const { return userassist_; }
  apps::ListingSources sources(std::uint64_t cap = apps::kSizeWalkFileCap) const {
    return {roots_, userassist_, cap};
  }

 private:
  TestRegistry test_;
  std::array<std::string, 3> paths_;
  std::array<apps::UninstallRoot, 3> roots_;
  std::string userassist_;
};

}  // namespace corvantix::testing
