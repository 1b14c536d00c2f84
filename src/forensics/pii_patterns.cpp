/*
 * Finds personal and secret data in one line of text by running a fixed list of regular
 * expressions over it, testing each hit further and storing only a masked preview. pii_patterns
 * compiles the list once, and a pattern's position there is its bit number in the masks that
 * pii_patterns_in returns and scan_pii_line takes. Within a line, an accepted hit claims its byte
 * range, so the order of the list decides which kind wins an overlap. The compiled list and the
 * combined set are function-local statics that are not changed after they are built.
 */
#include "forensics/pii_patterns.h"

#include <array>
#include <optional>
#include <utility>

#include "core/text.h"
#include "modules/content_regex.h"
#include "modules/regex.h"

namespace corvantix::forensics {

namespace {

struct PiiPatternSource {
  PiiKind kind;
  std::string_view pattern;
};

// In the order they are applied to a line. The AWS prefixes are the unique-identifier
// prefixes of access keys (AKIA), temporary access keys (ASIA), user groups (AGPA),
// managed policies (ANPA), managed-policy versions (ANVA), roles (AROA), instance
// profiles (AIPA) and users (AIDA); their common "A" stands first so that the leading
// word boundary is the Unicode one. The phone alternatives stand at the top level, not
// inside a group of their own, for the same reason.
constexpr std::array<PiiPatternSource, 9> kPiiPatternSources = {{
    {PiiKind::pem_block, R"(-----BEGIN (?:RSA |EC |OPENSSH |DSA |ENCRYPTED )?PRIVATE KEY-----)"},
    {PiiKind::aws_key, R"(\bA(?:KIA|SIA|GPA|NPA|NVA|ROA|IPA|IDA)[A-Z0-9]{16}\b)"},
    {PiiKind::jwt, R"(\bey[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\b)"},
    {PiiKind::ssn, R"(\b(?P<a>\d{3})-(?P<b>\d{2})-(?P<c>\d{4})\b)"},
    {PiiKind::credit_card, R"(\b(?:\d[ -]?){12,18}\d\b)"},
    {PiiKind::iban, R"(\b[A-Z]{2}\d{2}[A-Z0-9]{10,30}\b)"},
    {PiiKind::email, R"((?i)\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)"},
    {PiiKind::ipv4,
     R"(\b(?:(?:25[0-5]|2[0-4]\d|1\d\d|\d{1,2})\.){3}(?:25[0-5]|2[0-4]\d|1\d\d|\d{1,2})\b)"},
    {PiiKind::phone,
     R"(\+\d{1,3}[\s-]?\d{6,14}|\(\d{3}\)\s*\d{3}[-.\s]\d{4}|\b\d{3}[-.\s]\d{3}[-.\s]\d{4}\b)"},
}};

struct CompiledPiiPattern {
  PiiKind kind;
  Regex regex;
  // Capture groups that hold the wanted text itself; the whole match may also take in a
  // neighbouring edge character.
  std::vector<int> core_groups;
  int area_group = -1;  // the SSN's area number
};

// Compiled once for the process; a pattern that does not compile (a build without the
// library) is left out, so nothing is found rather than everything.
const std::vector<CompiledPiiPattern>& pii_patterns() {
  static const std::vector<CompiledPiiPattern> compiled = [] {
    std::vector<CompiledPiiPattern> out;
    for (const PiiPatternSource& source : kPiiPatternSources) {
      CapturingTranslation t = unicode_classes_capturing(source.pattern);
      Result<Regex> regex = Regex::compile(t.pattern);
      // Skipping an entry moves the later ones down, so bit numbers follow this list and not
      // kPiiPatternSources.
      if (!regex) continue;
      const int area = regex->group_index("a");
      out.push_back({source.kind, std::move(*regex), std::move(t.core_groups), area});
    }
    return out;
  }();
  return compiled;
}

std::size_t ascii_digit_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (c >= '0' && c <= '9') ? 1 : 0;
  return n;
}

bool is_reported_ipv4(std::string_view ip) {
  if (ip == "0.0.0.0" || ip == "127.0.0.1" || ip == "255.255.255.255") return false;
  if (ip.starts_with("10.") || ip.starts_with("192.168.") || ip.starts_with("169.254.")) {
    return false;
  }
  for (int second = 16; second <= 31; ++second) {
    if (ip.starts_with("172." + std::to_string(second) + ".")) return false;
  }
  return true;
}

// The checks a regular expression cannot express. The spans must come from p's own search in this
// line, because the SSN area is cut out of the line by its offsets.
bool keeps_match(const CompiledPiiPattern& p, std::string_view line,
                 const std::vector<RegexSpan>& spans, std::string_view matched) {
  switch (p.kind) {
    case PiiKind::ssn: {
      if (p.area_group < 0 || !spans[static_cast<std::size_t>(p.area_group)].matched) return false;
      const RegexSpan& a = spans[static_cast<std::size_t>(p.area_group)];
      const std::string_view area = line.substr(a.begin, a.end - a.begin);
      // So 123-45-6789 stays, while areas 000, 666 and 900 to 999 are dropped.
      return area != "000" && area != "666" && !area.starts_with("9");
    }
    case PiiKind::credit_card: {
      const std::size_t digits = ascii_digit_count(matched);
      // The digit count excludes separators, and it is needed besides the checksum because
      // passes_luhn accepts a text without digits.
      return digits >= 13 && digits <= 19 && passes_luhn(matched);
    }
    case PiiKind::iban: {
      const std::string trimmed = trim_unicode(matched);
      const std::size_t chars = chars_to_vec(trimmed).size();
      return chars >= 15 && chars <= 34 && passes_iban_mod97(trimmed);
    }
    case PiiKind::ipv4:
      return is_reported_ipv4(matched);
    default:
      return true;
  }
}

// The span of the one core group that took part.
std::optional<RegexSpan> core_span(const CompiledPiiPattern& p,
                                   const std::vector<RegexSpan>& spans) {
  // An alternation can have several core groups, of which those not taken stay unmatched; the
  // first matched one is used.
  for (int g : p.core_groups) {
    const auto i = static_cast<std::size_t>(g);
    if (i < spans.size() && spans[i].matched) return spans[i];
  }
  return std::nullopt;
}

// Length in bytes of the UTF-8 character that ends at `end`, found by stepping back over
// continuation bytes (10xxxxxx). It gives 1 after "a", 2 after a two-byte letter and 0 at the
// start of the text.
std::size_t last_char_bytes(std::string_view text, std::size_t end) {
  std::size_t begin = end;
  while (begin > 0) {
    --begin;
    if ((static_cast<unsigned char>(text[begin]) & 0xC0) != 0x80) break;
  }
  return end - begin;
}

}  // namespace

std::string_view pii_kind_text(PiiKind kind) {
  switch (kind) {
    case PiiKind::email:
      return "email";
    case PiiKind::ssn:
      return "ssn";
    case PiiKind::credit_card:
      return "credit-card";
    case PiiKind::iban:
      return "iban";
    case PiiKind::ipv4:
      return "ipv4";
    case PiiKind::phone:
      return "phone";
    case PiiKind::aws_key:
      return "aws-key";
    case PiiKind::jwt:
      return "jwt";
    case PiiKind::pem_block:
      return "pem-block";
  }
  return "email";
}

bool pii_patterns_available() { return pii_patterns().size() == kPiiPatternSources.size(); }

// Works on characters, so a multi-byte one is never split: "123-45-6789" becomes "12*******89" and
// "abcde" becomes "ab*de". The test is written i + 2 < n because n - 2 would wrap for short texts.
std::string mask_pii_text(std::string_view matched) {
  std::vector<char32_t> chars = chars_to_vec(matched);
  const std::size_t n = chars.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (n <= 4 || (i >= 2 && i + 2 < n)) chars[i] = U'*';
  }
  return string_from_chars(chars);
}

void push_pii_match(std::vector<PiiMatch>& out, PiiKind kind, std::uint64_t line_number,
                    std::string_view matched) {
  if (out.size() >= kMaxPiiMatchesPerFile) return;
  // The length is in bytes of the original text, so it can exceed the number of characters in the
  // preview.
  out.push_back(PiiMatch{mask_pii_text(matched), line_number, matched.size(), kind});
}

bool passes_luhn(std::string_view text) {
  int sum = 0;
  int position = 0;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    if (*it < '0' || *it > '9') continue;
    int digit = *it - '0';
    // Every second digit from the right is doubled, less 9 when that gives two digits: 7 becomes
    // 14 and then 5. For "18" the sum is 8 + 2 = 10, which passes. Separators do not advance the
    // position.
    if (++position % 2 == 0) digit = digit >= 5 ? digit * 2 - 9 : digit * 2;
    sum += digit;
  }
  return sum % 10 == 0;
}

bool passes_iban_mod97(std::string_view text) {
  const std::vector<char32_t> chars = chars_to_vec(text);
  if (chars.size() < 4) return false;
  int remainder = 0;
  // Reducing after each digit keeps the value below 970, so an IBAN of any length fits in an int.
  auto feed = [&remainder](int digit) { remainder = (remainder * 10 + digit) % 97; };
  for (std::size_t k = 0; k < chars.size(); ++k) {
    // Starting four places in and wrapping round reads the text as if its first four characters
    // stood at the end, without a copy.
    const char32_t c = chars[(k + 4) % chars.size()];
    if (c >= U'0' && c <= U'9') {
      feed(static_cast<int>(c - U'0'));
    } else if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) {
      // Setting bit 0x20 folds upper case to lower. G gives 6 + 10 = 16 and is fed as 1 and then
      // 6, the same as appending "16" to the number.
      const int value = static_cast<int>((c | 0x20) - U'a') + 10;
      feed(value / 10);
      feed(value % 10);
    } else {
      return false;
    }
  }
  return remainder == 1;
}

std::uint32_t pii_patterns_in(std::string_view text) {
  static const std::optional<RegexSet> set = []() -> std::optional<RegexSet> {
    std::vector<std::string> patterns;
    for (const CompiledPiiPattern& p : pii_patterns()) patterns.push_back(p.regex.pattern());
    Result<RegexSet> compiled = RegexSet::compile(patterns);
    if (!compiled) return std::nullopt;
    return std::move(*compiled);
  }();
  // Failure must widen the answer, not narrow it: an empty mask would make scan_pii_line skip
  // every pattern.
  if (!set) return kAllPiiPatterns;
  const std::optional<std::vector<int>> found = set->occurring(text);
  if (!found) return kAllPiiPatterns;
  std::uint32_t bits = 0;
  // The set was built in list order, so its indices are the bit numbers; indices 3 and 7 give
  // 0x88.
  for (int i : *found) bits |= 1u << i;
  return bits;
}

void scan_pii_line(std::string_view line, std::uint64_t line_number, std::vector<PiiMatch>& out) {
  scan_pii_line(line, line_number, out, kAllPiiPatterns);
}

void scan_pii_line(std::string_view line, std::uint64_t line_number, std::vector<PiiMatch>& out,
                   std::uint32_t patterns) {
  if (out.size() >= kMaxPiiMatchesPerFile) return;
  // Half-open byte ranges of the hits accepted so far in this line, shared by all patterns.
  std::vector<std::pair<std::size_t, std::size_t>> claimed;
  const std::vector<CompiledPiiPattern>& compiled = pii_patterns();
  for (std::size_t i = 0; i < compiled.size(); ++i) {
    if ((patterns & (1u << i)) == 0) continue;
    const CompiledPiiPattern& p = compiled[i];
    std::size_t from = 0;
    while (from <= line.size()) {
      // An edge character of the previous match may stand beside this one: look from
      // its last character, but never take a match that begins inside it.
      const std::size_t back = from == 0 ? 0 : last_char_bytes(line, from);
      auto spans = p.regex.find(line, from - back);
      std::optional<RegexSpan> core = spans ? core_span(p, *spans) : std::nullopt;
      // The step back can find a hit that begins inside the previous one; searching again from
      // `from` itself rules that out.
      if (core && core->begin < from) {
        spans = p.regex.find(line, from);
        core = spans ? core_span(p, *spans) : std::nullopt;
      }
      if (!core) break;
      const std::string_view matched = line.substr(core->begin, core->end - core->begin);
      // Moved before the tests below, so a rejected hit is not found again. An empty hit advances
      // one byte more, or the loop would not end.
      from = core->end > core->begin ? core->end : core->end + 1;
      // A rejected hit claims nothing and leaves its text to later patterns: the digits of
      // "+1234567890123" fail Luhn (sum 55), so the phone pattern can report them. With a final 8
      // the sum is 60, the card claims them and the phone hit is dropped.
      if (!keeps_match(p, line, *spans, matched)) continue;
      bool overlaps = false;
      // Ranges that only touch, such as 0 to 5 and 5 to 9, do not overlap.
      for (const auto& [b, e] : claimed) overlaps = overlaps || (core->begin < e && core->end > b);
      if (overlaps) continue;
      claimed.emplace_back(core->begin, core->end);
      push_pii_match(out, p.kind, line_number, matched);
    }
  }
}

}  // namespace corvantix::forensics
