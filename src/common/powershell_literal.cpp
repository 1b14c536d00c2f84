/*
 * Decodes the text into code points before testing them, so that a typographic quote, three bytes
 * in UTF-8, is recognised and doubled as one character.
 */
#include "common/powershell_literal.h"

#include "core/text.h"

namespace corvantix {

namespace {

// The four typographic quotes are adjacent code points, so one range covers them.
bool ends_a_literal(char32_t c) { return c == U'\'' || (c >= U'\u2018' && c <= U'\u201B'); }

}  // namespace

std::string powershell_single_quoted_content(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char32_t c : chars_to_vec(utf8_lossy(text))) {
    append_utf8(out, c);
    if (ends_a_literal(c)) append_utf8(out, c);
  }
  return out;
}

std::string powershell_single_quoted(std::string_view text) {
  return "'" + powershell_single_quoted_content(text) + "'";
}

}  // namespace corvantix
