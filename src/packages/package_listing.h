#pragma once
// Which installed software has a newer version, asked of winget, scoop and npm at the
// same time. A manager that is missing or fails adds nothing and is not reported.
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "packages/upgradable_package.h"
#include "platform/context.h"

namespace corvantix::packages {

using PackageLister = std::function<Result<std::vector<UpgradablePackage>>()>;

struct PackageListers {
  PackageLister winget, scoop, npm;
};

// "winget upgrade ..." found on PATH (a program file only, so no command interpreter
// reads the arguments); any exit code but 0 gives nothing.
Result<std::vector<UpgradablePackage>> list_winget_upgrades(const platform::Context& ctx);
// "scoop status 6>&1" through Windows PowerShell.
Result<std::vector<UpgradablePackage>> list_scoop_upgrades(const platform::Context& ctx);
// "npm outdated -g --json --long 2>$null" through Windows PowerShell.
Result<std::vector<UpgradablePackage>> list_npm_upgrades(const platform::Context& ctx);

PackageListers system_package_listers(const platform::Context& ctx);

// Runs the three listers on threads of their own, started and joined in that order, and
// joins their packages: winget's, scoop's, npm's. Fails only when a thread cannot be
// started.
Result<std::vector<UpgradablePackage>> list_upgradable_packages(const PackageListers& listers);

}  // namespace corvantix::packages
