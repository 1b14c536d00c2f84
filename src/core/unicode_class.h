#pragma once
// Unicode character classes that texts shown to people or checked against rules need:
// White_Space, the combining marks, letters and digits, and what cannot be shown as it is. The
// tables are generated at build time from the Unicode character database.
#include <span>
#include <string>
#include <string_view>

namespace corvantix {

// The White_Space property (tab to carriage return, space, U+0085, no-break spaces,
// the U+2000 range, line and paragraph separators, U+3000 ...).
bool is_white_space(char32_t cp);

// General category Mn, Mc or Me: drawn on the character before it.
bool is_combining_mark(char32_t cp);

// False for controls, format characters, surrogates, private use, line and paragraph
// separators, every space but U+0020, and code points not assigned.
bool is_printable(char32_t cp);

// The Alphabetic property, and the numeric general categories (Nd, Nl, No).
bool is_alphabetic(char32_t cp);
bool is_numeric(char32_t cp);
// Either of the two: what names are compared by once punctuation and spaces are gone.
inline bool is_alphanumeric(char32_t cp) { return is_alphabetic(cp) || is_numeric(cp); }

// `text` without its leading White_Space code points.
std::string trim_start_white_space(std::string_view text);

// Filled by the generated source; only unicode_class.cpp reads them.
namespace unicode_class_tables {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Sorted by first code point, disjoint.
std::span<const CodeRange> white_space();
std::span<const CodeRange> combining_marks();
std::span<const CodeRange> unprintable();
std::span<const CodeRange> alphabetic();
std::span<const CodeRange> numeric();

}  // namespace unicode_class_tables

}  // namespace corvantix
