#pragma once
// Small text routines shared by every subsystem.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvantix {

// The UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Doubles every occurrence of `ch` (quotes in PowerShell literals and CSV fields).
std::string escape_by_doubling(std::string_view text, char ch);

// Equal length and equal bytes after folding A-Z to a-z; other bytes must match exactly.
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);

// Pieces between separators, empty ones included: n separators give n + 1 pieces.
std::vector<std::string> split_collect(std::string_view text, char sep);

// UTF-8 to code points and back. Invalid sequences decode as U+FFFD.
std::vector<char32_t> chars_to_vec(std::string_view text);
std::string string_from_chars(const std::vector<char32_t>& chars);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t cp);

// UTF-16 conversions (Windows APIs); unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
std::u16string utf8_to_utf16(std::string_view text);

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Trims Unicode white space at both ends.
std::string trim_unicode(std::string_view text);
// Trims ASCII white space at both ends.
std::string_view trim_ascii(std::string_view text);

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix);

}  // namespace corvantix
