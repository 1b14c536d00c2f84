#pragma once
// One outdated package as a package manager reported it, with the kind of its version
// jump.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "wire/record.h"

namespace corvantix::packages {

struct UpgradablePackage {
  std::string name;
  std::string id;  // what the upgrade of this source takes
  std::string current_version;
  std::string available_version;
  std::string source;                         // "winget", "scoop" or "npm"
  std::optional<std::string> catalog_source;  // null when winget named none
  std::string bump_kind;                      // "major", "minor", "patch" or "other"

  bool operator==(const UpgradablePackage&) const = default;
};

// The JSON array the page receives.
std::string upgradable_packages_to_json(const std::vector<UpgradablePackage>& packages);

}  // namespace corvantix::packages

namespace corvantix::wire {

template <>
struct Record<packages::UpgradablePackage> {
  static constexpr std::string_view name = "UpgradablePackage";
  static constexpr auto fields =
      std::make_tuple(field("name", &packages::UpgradablePackage::name),
                      field("id", &packages::UpgradablePackage::id),
                      field("currentVersion", &packages::UpgradablePackage::current_version),
                      field("availableVersion", &packages::UpgradablePackage::available_version),
                      field("source", &packages::UpgradablePackage::source),
                      field("catalogSource", &packages::UpgradablePackage::catalog_source),
                      field("bumpKind", &packages::UpgradablePackage::bump_kind));
};

}  // namespace corvantix::wire
