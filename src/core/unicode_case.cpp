/*
 * Changes case by looking code points up in sorted tables. The two text functions decode the whole
 * UTF-8 input first, then try the expansion table for a code point and fall back to the run table,
 * encoding the result onto the output. Lower-casing handles capital sigma ahead of both tables,
 * because its result depends on the neighbouring characters. The simple mappings read the run
 * tables alone, so they can differ from the full ones.
 */
#include "core/unicode_case.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/text.h"

namespace corvantix {

namespace {

namespace tables = unicode_case_tables;

// Finds the last run that starts at or before `cp`, then checks that `cp` lies inside it and on
// its stride. In a run with first 0x100, last 0x12E, delta 1 and stride 2, 0x102 becomes 0x103
// while 0x101 is returned unchanged.
char32_t map_by_runs(std::span<const tables::CaseRun> runs, char32_t cp) {
  auto run = std::upper_bound(runs.begin(), runs.end(), cp,
                              [](char32_t c, const tables::CaseRun& r) { return c < r.first; });
  // Either the table is empty or `cp` lies below its first run; stepping back would leave the
  // span.
  if (run == runs.begin()) return cp;
  --run;
  if (cp > run->last || (cp - run->first) % run->stride != 0) return cp;
  // The sum is signed because a delta can be negative.
  return static_cast<char32_t>(static_cast<std::int32_t>(cp) + run->delta);
}

const tables::CaseExpansion* find_expansion(std::span<const tables::CaseExpansion> items,
                                            char32_t cp) {
  auto it = std::lower_bound(items.begin(), items.end(), cp,
                             [](const tables::CaseExpansion& e, char32_t c) { return e.cp < c; });
  return it != items.end() && it->cp == cp ? &*it : nullptr;
}

bool in_ranges(std::span<const tables::CodeRange> ranges, char32_t cp) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                             [](char32_t c, const tables::CodeRange& r) { return c < r.first; });
  return it != ranges.begin() && cp <= std::prev(it)->last;
}

bool is_cased(char32_t cp) { return in_ranges(tables::cased(), cp); }
bool is_case_ignorable(char32_t cp) { return in_ranges(tables::case_ignorable(), cp); }

// A capital sigma ends a word when a cased letter comes before it and none after it,
// case-ignorable characters (apostrophes, combining marks) skipped on both sides.
bool ends_word(const std::vector<char32_t>& chars, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && is_case_ignorable(chars[before - 1])) --before;
  if (before == 0 || !is_cased(chars[before - 1])) return false;
  std::size_t after = at + 1;
  while (after < chars.size() && is_case_ignorable(chars[after])) ++after;
  return after == chars.size() || !is_cased(chars[after]);
}

void append_full(std::string& out, std::span<const tables::CaseExpansion> expansions,
                 std::span<const tables::CaseRun> runs, char32_t cp) {
  // The expansion has to be tried first: a code point may have a simple mapping too, and that one
  // would otherwise win.
  if (const tables::CaseExpansion* e = find_expansion(expansions, cp)) {
    for (std::uint8_t i = 0; i < e->length; ++i) append_utf8(out, e->out[i]);
    return;
  }
  append_utf8(out, map_by_runs(runs, cp));
}

}  // namespace

char32_t simple_upper(char32_t cp) { return map_by_runs(tables::upper_runs(), cp); }
char32_t simple_lower(char32_t cp) { return map_by_runs(tables::lower_runs(), cp); }

std::string unicode_upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : chars_to_vec(text)) {
    append_full(out, tables::upper_expansions(), tables::upper_runs(), cp);
  }
  return out;
}

std::string unicode_lower(std::string_view text) {
  const std::vector<char32_t> chars = chars_to_vec(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == U'\u03A3') {
      // "ΑΣ" ends in U+03C2, while a lone "Σ" has no letter before it and gives U+03C3.
      append_utf8(out, ends_word(chars, i) ? U'\u03C2' : U'\u03C3');
      continue;
    }
    append_full(out, tables::lower_expansions(), tables::lower_runs(), chars[i]);
  }
  return out;
}

}  // namespace corvantix
