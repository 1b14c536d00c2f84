#pragma once
// How far apart two version texts are, read as plain dotted numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantix::packages {

// "v1.2.3-beta+7" -> {1, 2, 3}: white space trimmed, every leading "v"/"V" dropped,
// whatever follows the first "+" or "-" ignored; nothing unless each dotted piece is
// a non-empty run of ASCII digits that fits 64 bits.
std::optional<std::vector<std::uint64_t>> parse_version_components(std::string_view text);

// "major", "minor" or "patch" by the first differing number (the shorter list padded
// with zeros), "other" when they are equal or either is not a plain version. The
// direction is not looked at.
std::string classify_version_bump(std::string_view current, std::string_view available);

}  // namespace corvantix::packages
