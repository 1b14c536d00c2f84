#include "core/unicode_class.h"

#include <algorithm>

namespace corvantix {

namespace {

namespace tables = unicode_class_tables;

bool in_ranges(std::span<const tables::CodeRange> ranges, char32_t cp) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                             [](char32_t c, const tables::CodeRange& r) { return c < r.first; });
  return it != ranges.begin() && cp <= std::prev(it)->last;
}

}  // namespace

bool is_white_space(char32_t cp) { return in_ranges(tables::white_space(), cp); }

bool is_combining_mark(char32_t cp) { return in_ranges(tables::combining_marks(), cp); }

bool is_alphabetic(char32_t cp) { return in_ranges(tables::alphabetic(), cp); }

bool is_numeric(char32_t cp) { return in_ranges(tables::numeric(), cp); }

bool is_printable(char32_t cp) { return cp <= 0x10FFFF && !in_ranges(tables::unprintable(), cp); }

}  // namespace corvantix
