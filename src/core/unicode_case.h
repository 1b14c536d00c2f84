#pragma once
// Unicode upper- and lower-casing of UTF-8 texts, locale-independent: every code point
// by its full mapping (so "ß" upper-cases to "SS"), with the final-sigma rule when
// lower-casing. Language-specific rules (Turkish, Lithuanian) are not applied. The
// tables are generated at build time from the Unicode character database.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvantix {

// Invalid UTF-8 sequences come out as U+FFFD, as in chars_to_vec.
std::string unicode_upper(std::string_view text);
std::string unicode_lower(std::string_view text);

// The one-code-point mappings; a code point without one maps to itself.
char32_t simple_upper(char32_t cp);
char32_t simple_lower(char32_t cp);

// Filled by the generated source; only unicode_case.cpp reads them.
namespace unicode_case_tables {

// first..last map to code point + delta; with stride 2 only first, first + 2, ...
struct CaseRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint8_t stride;
};

// A full mapping to more than one code point (or other than the simple one).
struct CaseExpansion {
  char32_t cp;
  std::uint8_t length;
  char32_t out[3];
};

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Sorted by first code point, disjoint.
std::span<const CaseRun> upper_runs();
std::span<const CaseRun> lower_runs();
std::span<const CaseExpansion> upper_expansions();
std::span<const CaseExpansion> lower_expansions();
std::span<const CodeRange> cased();
std::span<const CodeRange> case_ignorable();

}  // namespace unicode_case_tables

}  // namespace corvantix
