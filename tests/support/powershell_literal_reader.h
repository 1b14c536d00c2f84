#pragma once
// Reads a single-quoted literal the way PowerShell's tokenizer does, to check what a
// script we wrote hands to PowerShell: any of the five quote characters (U+0027, U+2018,
// U+2019, U+201A, U+201B) opens a literal and an unpaired one ends it; two of them in a
// row stand for the first. Header-only, so the fake PowerShell programs of the tests use
// it too.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvantix::testing {

struct ReadLiteral {
  std::string value;    // the text the literal stands for
  std::size_t end = 0;  // byte offset just after its closing quote
};

// Byte length of the quote character at `at`, or 0 when there is none.
inline std::size_t powershell_quote_at(std::string_view text, std::size_t at) {
  if (at < text.size() && text[at] == '\'') return 1;
  // U+2018..U+201B are E2 80 98..9B in UTF-8.
  if (at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xE2 &&
      static_cast<unsigned char>(text[at + 1]) == 0x80) {
    const auto last = static_cast<unsigned char>(text[at + 2]);
    if (last >= 0x98 && last <= 0x9B) return 3;
  }
  return 0;
}

// The literal that opens at byte `at`; none when no quote stands there or it never ends.
inline std::optional<ReadLiteral> read_powershell_literal(std::string_view text, std::size_t at) {
  const std::size_t open = powershell_quote_at(text, at);
  if (open == 0) return std::nullopt;
  ReadLiteral out;
  std::size_t i = at + open;
  while (i < text.size()) {
    const std::size_t q = powershell_quote_at(text, i);
    if (q == 0) {
      out.value.push_back(text[i]);
      ++i;
      continue;
    }
    const std::size_t next = powershell_quote_at(text, i + q);
    if (next == 0) {
      out.end = i + q;
      return out;
    }
    out.value.append(text.substr(i, q));
    i += q + next;
  }
  return std::nullopt;
}

}  // namespace corvantix::testing
