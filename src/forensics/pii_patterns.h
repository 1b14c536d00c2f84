#pragma once
// The nine kinds of personal or secret data the personal-data scanner looks for in one
// line of text, with the further tests that keep a match (Luhn, MOD 97, the SSN area,
// the private IPv4 ranges) and the masked preview that is all a record shows of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvantix::forensics {

enum class PiiKind : std::uint8_t {
  email,
  ssn,
  credit_card,
  iban,
  ipv4,
  phone,
  aws_key,
  jwt,
  pem_block,
};

std::string_view pii_kind_text(PiiKind kind);

struct PiiMatch {
  std::string preview;
  std::uint64_t line = 0;
  std::uint64_t match_length = 0;  // bytes of the matched text
  PiiKind kind = PiiKind::email;
};

inline constexpr std::size_t kMaxPiiMatchesPerFile = 64;

// Whether this build can scan at all (it needs the regular-expression library).
bool pii_patterns_available();

// Applies the nine patterns in their fixed order to one line (line feed included) and
// appends what they find; a text two patterns match counts once, for the earlier.
void scan_pii_line(std::string_view line, std::uint64_t line_number, std::vector<PiiMatch>& out);

// The patterns, bit i for the i-th applied, that occur anywhere in `text`, found in one
// pass over it: of lines put together (line feeds included), a pattern missing from the
// whole is missing from each. Every bit when that cannot be told.
inline constexpr std::uint32_t kAllPiiPatterns = 0xFFFFFFFFu;
std::uint32_t pii_patterns_in(std::string_view text);

// scan_pii_line with only the patterns of `patterns`' bits (the rest finding nothing).
void scan_pii_line(std::string_view line, std::uint64_t line_number, std::vector<PiiMatch>& out,
                   std::uint32_t patterns);

// Masks `matched` and appends it; nothing once the list holds 64 matches.
void push_pii_match(std::vector<PiiMatch>& out, PiiKind kind, std::uint64_t line_number,
                    std::string_view matched);

// The first two and last two characters kept, every other one a "*"; four or fewer: all.
std::string mask_pii_text(std::string_view matched);

// The ASCII digits of `text`, numbered from the right, pass the Luhn check.
bool passes_luhn(std::string_view text);

// ISO 13616: the first four characters moved to the end, letters as 10..35, mod 97 is 1.
bool passes_iban_mod97(std::string_view text);

}  // namespace corvantix::forensics
