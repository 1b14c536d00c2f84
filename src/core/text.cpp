/*
 * Converts, compares and trims text without consulting a locale. The functions that read UTF-8
 * step through it with decode_one, so they agree on where a broken sequence ends. append_utf8 is
 * the writing side and never emits an invalid sequence, which is why texts built from it alone are
 * valid UTF-8. The ASCII helpers work on single bytes and leave those from 0x80 up as they are, so
 * multi-byte characters pass through them whole.
 */
#include "core/text.h"

#include <cstdint>
#include <cstring>

namespace corvantix {

// Compares bytes, so in UTF-8 text `ch` has to be an ASCII character; another value could double a
// byte in the middle of a sequence.
std::string escape_by_doubling(std::string_view text, char ch) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out.push_back(c);
    if (c == ch) out.push_back(c);
  }
  return out;
}

static char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         eq_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

// Empty pieces are kept: "a,,b" split at a comma gives "a", "" and "b", and an empty text gives
// one empty piece, so the result is never empty.
std::vector<std::string> split_collect(std::string_view text, char sep) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

void append_utf8(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF have no UTF-8 form, so they are replaced before a length
  // is chosen.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // The lead byte takes the top 4 bits and two bytes of 6 bits follow: U+20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// Decodes one sequence at `i`; returns the code point and advances `i`. An invalid
// sequence yields U+FFFD and advances past its longest valid prefix (at least one
// byte), as the WHATWG/Unicode "maximal subpart" rule says.
char32_t decode_one(std::string_view s, size_t& i, bool& valid) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  valid = true;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  // The range allowed for the next byte. Some leads narrow it for the second byte: E0 and F0 to
  // keep out overlong forms, ED to keep out surrogates, F4 to stay within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    valid = false;
    return 0xFFFD;
  }
  size_t j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    if (j >= s.size()) {
      i = j;
      valid = false;
      return 0xFFFD;
    }
    const auto b = static_cast<unsigned char>(s[j]);
    if (b < lo || b > hi) {
      // The byte that does not fit is left unread, since it may start a character of its own: E2
      // 41 gives U+FFFD and then "A".
      i = j;
      valid = false;
      return 0xFFFD;
    }
    // The narrowed range applies to the second byte only; later ones may be anything from 80 to
    // BF.
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  i = j;
  return cp;
}

}  // namespace

std::vector<char32_t> chars_to_vec(std::string_view text) {
  std::vector<char32_t> out;
  // A code point takes at least one byte, so the byte count is an upper bound.
  out.reserve(text.size());
  size_t i = 0;
  bool valid = true;
  while (i < text.size()) out.push_back(decode_one(text, i, valid));
  return out;
}

std::string string_from_chars(const std::vector<char32_t>& chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  bool valid = true;
  while (i < bytes.size()) {
    // Runs of ASCII, the most of most texts, are passed over eight bytes at a time.
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      // Copied instead of read through a cast pointer, because `i` may stand at an address not
      // aligned for eight bytes.
      std::memcpy(&word, bytes.data() + i, sizeof word);
      // The mask picks the top bit of each byte, so the test works in either byte order; a set bit
      // means a non-ASCII byte among the eight.
      if ((word & 0x8080808080808080ull) != 0) break;
      i += 8;
    }
    if (i == bytes.size()) break;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    decode_one(bytes, i, valid);
    if (!valid) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t i = 0;
  bool valid = true;
  while (i < bytes.size()) {
    size_t start = i;
    char32_t cp = decode_one(bytes, i, valid);
    // The flag decides, not the code point, because a genuine U+FFFD in the input decodes to the
    // same value as a broken sequence.
    if (valid) {
      out.append(bytes.substr(start, i - start));
    } else {
      append_utf8(out, cp);
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D834 DD1E gives 0x10000 + (0x34 << 10) + 0x11E = U+1D11E.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner; the unit after it is examined on its own in the next
      // round.
      c = 0xFFFD;
    }
    append_utf8(out, c);
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : chars_to_vec(text)) {
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      // Fits one unit and is never a surrogate, since decode_one yields U+FFFD for an encoded one.
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = fold(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// U+200B and U+FEFF are not in the set, so a zero-width space or a byte-order mark survives
// trimming.
static bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim_unicode(std::string_view text) {
  // Find the first and last non-space code points by byte offset.
  size_t i = 0, begin = std::string_view::npos, end = 0;
  bool valid = true;
  while (i < text.size()) {
    size_t start = i;
    char32_t cp = decode_one(text, i, valid);
    // An invalid sequence counts as text: it stops the trimming and its bytes are kept unchanged.
    if (!valid || !is_unicode_space(cp)) {
      if (begin == std::string_view::npos) begin = start;
      // Moves past each character that is kept, so inner blanks stay and trailing ones fall away:
      // " a b " gives begin 1 and end 4.
      end = i;
    }
  }
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, end - begin));
}

// Returns a view into the caller's bytes, which must outlive it, whereas trim_unicode returns a
// copy.
std::string_view trim_ascii(std::string_view text) {
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace corvantix
