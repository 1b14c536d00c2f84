#pragma once
// Semantic Versioning 2.0.0: strict parsing and precedence, with build metadata as the
// last tie-break so that a rebuilt release can still be offered.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantix::update {

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::vector<std::string> build;
};

// No surrounding white space, no leading "v", no leading zeros in numeric parts.
std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as `a` orders below, equal to or above `b`.
int compare_semver(const SemVer& a, const SemVer& b);

// Whether the manifest's version is newer than the application's: one leading
// lower-case "v" is dropped first. A version that does not parse is never newer.
bool is_newer_version(std::string_view manifest_version, std::string_view app_version);

}  // namespace corvantix::update
