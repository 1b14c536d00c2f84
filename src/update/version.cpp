/*
 * Decides whether an offered version is newer than the running one. parse_semver cuts the text
 * into numbers, pre-release and build lists and refuses malformed input, and compare_semver then
 * ranks two parsed values in that order. The comparison helpers return -1, 0 or 1 and rely on the
 * parser having checked the identifiers.
 */
#include "update/version.h"

#include <algorithm>

namespace corvantix::update {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

std::optional<unsigned long long> numeric_part(std::string_view s) {
  // "0" is accepted but "01" is not, and an empty part, as in "1..2", fails all_digits.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  for (char c : s) {
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tests for overflow before multiplying. With a 64-bit type, 1844674407370955161 may take a 5
    // as its next digit, reaching the maximum, but not a 6.
    if (value > (~0ULL - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::vector<std::string>> identifiers(std::string_view s, bool numeric_strict) {
  std::vector<std::string> out;
  for (;;) {
    const std::size_t dot = s.find('.');
    const std::string_view id = s.substr(0, dot);
    // A trailing dot leaves an empty rest for the next turn, so "rc." is refused here.
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return std::nullopt;
    // The strict form serves pre-releases: "rc.01" is refused there but accepted as build
    // metadata.
    if (numeric_strict && all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

// Compares digit strings without converting them, so length cannot cause overflow: "0010" and "9"
// become "10" and "9", and the longer is larger. The min is for all-zero input, where the search
// finds nothing and substr would otherwise throw.
int compare_numbers(std::string_view a, std::string_view b) {
  const std::string_view sa = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  const std::string_view sb = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  if (sa.size() != sb.size()) return sa.size() < sb.size() ? -1 : 1;
  if (int c = sa.compare(sb); c != 0) return c < 0 ? -1 : 1;
  return 0;
}

int compare_identifier(const std::string& a, const std::string& b, bool zeros_tie_break) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    if (int c = compare_numbers(a, b); c != 0) return c;
    // Same value: fewer leading zeros ranks first.
    if (zeros_tie_break && a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
  }
  // A numeric identifier ranks below one with letters, so "1" comes before "alpha".
  if (na != nb) return na ? -1 : 1;
  if (int c = a.compare(b); c != 0) return c < 0 ? -1 : 1;
  return 0;
}

int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b,
                  bool zeros_tie_break) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (int c = compare_identifier(a[i], b[i], zeros_tie_break); c != 0) return c;
  }
  // When all shared identifiers are equal, the longer list ranks higher: "rc" comes before "rc.1".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // Build metadata is cut off first because it may contain hyphens; "1.2.3+a-b" would otherwise
  // seem to have a pre-release.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    text = text.substr(0, plus);
  }
  // Only the first hyphen separates; "1.2.3-rc-1" has the single identifier "rc-1".
  const std::size_t hyphen = text.find('-');
  if (hyphen != std::string_view::npos) {
    auto pre = identifiers(text.substr(hyphen + 1), true);
    if (!pre) return std::nullopt;
    v.pre_release = std::move(*pre);
    text = text.substr(0, hyphen);
  }
  unsigned long long* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = numeric_part(text.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
  }
  return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A release ranks above its pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  if (int c = compare_lists(a.pre_release, b.pre_release, false); c != 0) return c;
  // Build metadata ranks above none.
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
  // Build metadata takes part in the order, so "0.5.1+2" counts as newer than "0.5.1+1", and "+01"
  // ranks above "+1".
  return compare_lists(a.build, b.build, true);
}

bool is_newer_version(std::string_view manifest_version, std::string_view app_version) {
  // Only the manifest's version may carry a "v"; parse_semver itself would refuse it.
  if (manifest_version.starts_with('v')) manifest_version.remove_prefix(1);
  const std::optional<SemVer> offered = parse_semver(manifest_version);
  const std::optional<SemVer> running = parse_semver(app_version);
  // A version that does not parse could be anything, a downgrade included.
  if (!offered || !running) return false;
  return compare_semver(*offered, *running) > 0;
}

}  // namespace corvantix::update
