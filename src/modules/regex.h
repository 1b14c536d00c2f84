#pragma once
// The regular expressions of the registry and content engines, in RE2 syntax: no
// look-around or back-references, matched in linear time, case-sensitive unless the
// pattern turns folding on with (?i). Every pattern of the program is compiled here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace corvantix {

// Byte offsets of one group of a match; `matched` false for a group that took no part.
struct RegexSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool matched = false;
};

struct RegexOptions {
  // Bound on the memory of the compiled program and its match cache, in bytes; a
  // pattern that needs more does not compile. 0: the library's default (8 MiB).
  std::int64_t max_memory = 0;
};

// The compile error of every pattern in a build without the regular-expression library.
inline constexpr std::string_view kRegexUnavailable =
    "regular expressions are not available in this build";

class Regex {
 public:
  // False in a build without the regular-expression library.
  static bool available();

  // The library's message when the pattern does not compile.
  static Result<Regex> compile(std::string_view pattern, const RegexOptions& options = {});

  // Whether the pattern occurs anywhere in `text` (UTF-8); no implicit anchors.
  bool search(std::string_view text) const;

  // The leftmost match that starts at or after `start`, with the whole text as its
  // context (so \A and a look at the character before `start` see the real text): the
  // whole match first, then each capturing group in order. None when nothing matches.
  std::optional<std::vector<RegexSpan>> find(std::string_view text, std::size_t start) const;

  // The number of a named capturing group, or -1.
  int group_index(std::string_view name) const;

  const std::string& pattern() const { return pattern_; }

 private:
  struct Compiled;
  Regex(std::string pattern, std::shared_ptr<const Compiled> compiled)
      : pattern_(std::move(pattern)), compiled_(std::move(compiled)) {}

  std::string pattern_;
  // Shared: copies of a Regex match with one compiled program (safe across threads).
  std::shared_ptr<const Compiled> compiled_;
};

// Several patterns searched in one pass: which of them occur somewhere in a text.
class RegexSet {
 public:
  // The library's message when a pattern does not compile.
  static Result<RegexSet> compile(const std::vector<std::string>& patterns);

  // The indexes (in compile order, ascending) of the patterns that occur in `text`;
  // none when the set cannot tell (its match cache ran out), so the caller tries each.
  std::optional<std::vector<int>> occurring(std::string_view text) const;

 private:
  struct Compiled;
  explicit RegexSet(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
  std::shared_ptr<const Compiled> compiled_;  // safe across threads
};

}  // namespace corvantix
