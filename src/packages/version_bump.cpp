/*
 * Compares two version texts number by number and names the first place where they differ. Each
 * text is trimmed, stripped of its prefix and suffix, split at the dots and converted with an
 * overflow check. One unreadable piece makes the whole comparison "other".
 */
#include "packages/version_bump.h"

#include <algorithm>
#include <limits>

#include "core/text.h"

namespace corvantix::packages {

namespace {

std::optional<std::uint64_t> decimal_u64(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, because unsigned overflow would wrap silently. With value
    // 1844674407370955161, a next digit 5 still fits the 64-bit maximum, while 6 is refused.
    if (value > (max - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> parse_version_components(std::string_view text) {
  const std::string trimmed = trim_unicode(text);
  if (trimmed.empty()) return std::nullopt;
  std::string_view rest = trimmed;
  while (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
  // Cut before splitting, so dots in a suffix do not count: "1.2.3-beta.1" leaves "1.2.3".
  rest = rest.substr(0, rest.find_first_of("+-"));
  std::vector<std::uint64_t> parts;
  for (const std::string& piece : split_collect(rest, '.')) {
    std::optional<std::uint64_t> value = decimal_u64(piece);
    if (!value) return std::nullopt;
    parts.push_back(*value);
  }
  return parts;
}

std::string classify_version_bump(std::string_view current, std::string_view available) {
  auto a = parse_version_components(current);
  auto b = parse_version_components(available);
  if (!a || !b) return "other";
  // Padding makes "1.2" and "1.2.0" equal, hence "other".
  const std::size_t n = std::max(a->size(), b->size());
  a->resize(n, 0);
  b->resize(n, 0);
  if (*a == *b) return "other";
  if ((*a)[0] != (*b)[0]) return "major";
  if ((*a)[1] != (*b)[1]) return "minor";
  return "patch";
}

}  // namespace corvantix::packages
