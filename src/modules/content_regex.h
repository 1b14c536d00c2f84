#pragma once
// The content rule's pattern: RE2 syntax (no back-references, no look-around, linear
// time) with Unicode-aware classes. RE2's own \d, \w, \s and \b know ASCII only, so the
// pattern is rewritten once before it is compiled:
//
//   \d \D   decimal digits of every script (\p{Nd})
//   \w \W   letters, marks, decimal digits, letter numbers, connector punctuation and
//           the two join controls
//   \s \S   the Unicode white-space characters
//   \b \B   exact where the pattern itself shows what stands on the inner side: at the
//           start or end of a top-level alternative, next to a character, a class or
//           one of the classes above that is all word or all non-word characters, or
//           next to a group whose every alternative starts (ends) so (as in
//           "\bword\b", "\b\d+\b", "\b[A-Za-z]+", "\b(\d{3})-(\d{4})\b"); the character on the
//           outer side is then matched instead of asserted, which changes no search result. RE2
//           cannot assert a Unicode boundary anywhere else, so there it stays ASCII.
//
// Inside a class the same sets are used. A negated class that holds \W counts code
// points that no Unicode version has assigned yet as word characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "modules/regex.h"

namespace corvantix {

// The program and the lazy-DFA cache may each use 1 MiB; RE2 gives one budget to both.
inline constexpr std::int64_t kContentPatternMemory = 2 * 1024 * 1024;

// The pattern with its Unicode classes spelled out for RE2; everything else unchanged.
// Patterns are compiled by the regex unit (modules/regex.h).
std::string unicode_classes(std::string_view pattern);

// The same translation for callers that need where a match lies: a rewritten edge
// assertion matches the character beside it, so the text between the edges of each
// top-level alternative is put into a capturing group of its own. The match is the
// span of the one group of `core_groups` that took part; the pattern's own groups keep
// their names and shift by the inserted ones before them.
struct CapturingTranslation {
  std::string pattern;
  std::vector<int> core_groups;  // one per top-level alternative
};
CapturingTranslation unicode_classes_capturing(std::string_view pattern);

// Whether this build can compile content patterns at all.
bool content_patterns_available();

class ContentPattern {
 public:
  // Fails when the pattern does not compile (bad syntax or over the memory limit), or
  // when this build has no regular-expression library.
  static Result<ContentPattern> compile(std::string_view pattern);

  // True at the first match anywhere in `text` (UTF-8).
  bool search(std::string_view text) const;

 private:
  explicit ContentPattern(Regex regex);
  Regex regex_;
};

}  // namespace corvantix
