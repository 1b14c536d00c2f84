#pragma once
// Readers of what the three package managers print about outdated packages: winget's
// and scoop's fixed-width tables, npm's JSON document.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "packages/upgradable_package.h"

namespace corvantix::packages {

// The characters (code points) of `line` from `start` to `end` (or its end), clipped to
// the line and trimmed of Unicode white space; empty when start is at or past the end.
std::string column_text(std::string_view line, std::size_t start,
                        std::optional<std::size_t> end = std::nullopt);

// Standard output of "winget upgrade": the first table, read by the columns its header
// opens (a title opens a column when two or more spaces stand before it). No header,
// or fewer than four columns: nothing.
std::vector<UpgradablePackage> parse_winget_upgrades(std::string_view output);

// Standard output of "scoop status": the table under the first line of three or more
// runs of dashes. An error when PowerShell says scoop is not there.
Result<std::vector<UpgradablePackage>> parse_scoop_status(std::string_view output);

// Standard output of "npm outdated -g --json --long": one member per package, in byte
// order of the names; an error when it is not JSON.
Result<std::vector<UpgradablePackage>> parse_npm_outdated(std::string_view output);

}  // namespace corvantix::packages
