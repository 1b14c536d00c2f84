#include "modules/expand_path.h"

#include <vector>

#include "core/text.h"

namespace corvantix {

namespace {

// Blocks where upper- and lower-case letters alternate: each lower-case letter
// follows its upper case directly.
struct PairedRange {
  char32_t first, last;  // inclusive
  bool lower_is_odd;     // which of each pair is the lower-case letter
};

constexpr PairedRange kPaired[] = {
    {0x0100, 0x012F, true}, {0x0132, 0x0137, true},  {0x0139, 0x0148, false},
    {0x014A, 0x0177, true}, {0x0179, 0x017E, false}, {0x0370, 0x0373, true},
    {0x0376, 0x0377, true}, {0x03D8, 0x03EF, true},  {0x0460, 0x0481, true},
    {0x048A, 0x04BF, true}, {0x04C1, 0x04CE, false}, {0x04D0, 0x052F, true},
};

// One lower-case letter whose upper case is a single other code point.
struct Single {
  char32_t lower, upper;
};

constexpr Single kSingles[] = {
    {0x00B5, 0x039C}, {0x00FF, 0x0178}, {0x0131, 0x0049}, {0x017F, 0x0053}, {0x0345, 0x0399},
    {0x03AC, 0x0386}, {0x03C2, 0x03A3}, {0x03CC, 0x038C}, {0x03CD, 0x038E}, {0x03CE, 0x038F},
    {0x03D0, 0x0392}, {0x03D1, 0x0398}, {0x03D5, 0x03A6}, {0x03D6, 0x03A0}, {0x03D7, 0x03CF},
    {0x03F0, 0x039A}, {0x03F1, 0x03A1}, {0x03F2, 0x03F9}, {0x03F3, 0x037F}, {0x03F5, 0x0395},
    {0x03F8, 0x03F7}, {0x03FB, 0x03FA}, {0x04CF, 0x04C0},
};

// Letters whose upper case is more than one code point.
struct Expanding {
  char32_t lower;
  std::u32string_view upper;
};

constexpr Expanding kExpanding[] = {
    {0x00DF, U"SS"},
    {0x0149, U"\u02BCN"},
    {0x0390, U"\u0399\u0308\u0301"},
    {0x03B0, U"\u03A5\u0308\u0301"},
};

char32_t upper_single(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return c - 0x20;  // Latin-1
  if (c >= 0x03B1 && c <= 0x03CB && c != 0x03C2) return c - 0x20;  // alpha to upsilon
  if (c >= 0x03AD && c <= 0x03AF) return c - 0x25;                 // tonos: epsilon to iota
  if (c >= 0x037B && c <= 0x037D) return c + 0x82;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;  // Cyrillic a to ya
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;  // Cyrillic ie with grave to dzhe
  for (const Single& s : kSingles) {
    if (s.lower == c) return s.upper;
  }
  for (const PairedRange& r : kPaired) {
    if (c >= r.first && c <= r.last && ((c & 1) == 1) == r.lower_is_odd) return c - 1;
  }
  return c;
}

}  // namespace

std::string upper_case_name(std::string_view text) {
  std::vector<char32_t> out;
  for (char32_t c : chars_to_vec(text)) {
    bool expanded = false;
    for (const Expanding& e : kExpanding) {
      if (e.lower == c) {
        out.insert(out.end(), e.upper.begin(), e.upper.end());
        expanded = true;
        break;
      }
    }
    if (!expanded) out.push_back(upper_single(c));
  }
  return string_from_chars(out);
}

std::string expand_path(const platform::Context& ctx, std::string_view text) {
  if (text.empty()) return {};
  std::string input(text);
  if (input.front() == '~') {
    if (auto profile = ctx.folders->path(platform::KnownFolder::Profile)) {
      input.replace(0, 1, *profile);
    }
  }
  std::string out;
  out.reserve(input.size());
  size_t i = 0;
  while (i < input.size()) {
    const size_t open = input.find('%', i);
    if (open == std::string::npos) {
      out.append(input, i, std::string::npos);
      break;
    }
    out.append(input, i, open - i);
    const size_t close = input.find('%', open + 1);
    if (close == std::string::npos) {
      out.append(input, open, std::string::npos);
      break;
    }
    const std::string name = input.substr(open + 1, close - open - 1);
    std::optional<std::string> value = ctx.env->get(name);
    if (!value) value = ctx.env->get(upper_case_name(name));
    if (value) {
      out += *value;
    } else {
      out.append(input, open, close - open + 1);
    }
    i = close + 1;
  }
  return out;
}

}  // namespace corvantix
