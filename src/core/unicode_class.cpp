/*
 * Answers each class question with a binary search in a sorted range table, one table per class.
 * Trimming decodes the text, skips the leading code points and encodes the rest again, so invalid
 * bytes in the kept part come out as U+FFFD.
 */
#include "core/unicode_class.h"

#include <algorithm>
#include <vector>

#include "core/text.h"

namespace corvantix {

namespace {

namespace class_tables = unicode_class_tables;

bool in_class_ranges(std::span<const class_tables::CodeRange> ranges, char32_t cp) {
  auto it =
      std::upper_bound(ranges.begin(), ranges.end(), cp,
                       [](char32_t c, const class_tables::CodeRange& r) { return c < r.first; });
  return it != ranges.begin() && cp <= std::prev(it)->last;
}

}  // namespace

bool is_white_space(char32_t cp) { return in_class_ranges(class_tables::white_space(), cp); }

bool is_combining_mark(char32_t cp) { return in_class_ranges(class_tables::combining_marks(), cp); }

bool is_alphabetic(char32_t cp) { return in_class_ranges(class_tables::alphabetic(), cp); }

bool is_numeric(char32_t cp) { return in_class_ranges(class_tables::numeric(), cp); }

std::string trim_start_white_space(std::string_view text) {
  const std::vector<char32_t> chars = chars_to_vec(text);
  std::size_t i = 0;
  while (i < chars.size() && is_white_space(chars[i])) ++i;
  return string_from_chars({chars.begin() + static_cast<std::ptrdiff_t>(i), chars.end()});
}

bool is_printable(char32_t cp) {
  // The limit is needed because the table lists what cannot be shown: a value found in no range
  // counts as printable.
  return cp <= 0x10FFFF && !in_class_ranges(class_tables::unprintable(), cp);
}

}  // namespace corvantix
