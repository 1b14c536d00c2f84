/*
 * Consumes JSON tokens from a cursor `i_` that moves forward through the text up to `end_`. A
 * failing step records its message and offset through fail_at and returns false, which callers
 * pass straight up. Strings are decoded into the caller's buffer. Numbers take two steps: number()
 * checks the grammar and keeps the literal, and number_value() converts that literal when the
 * integer form cannot be used.
 */
#include "wire/json_lexer.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "core/text.h"
#include "wire/reader.h"

namespace corvantix::wire {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Tells a literal too small to represent (it reads as zero) from one too large: only
// the sign of the decimal exponent of its first significant digit matters here.
bool is_underflow(std::string_view literal) {
  // Estimates the power of ten from the digits before the point, or the zeros just after it, plus
  // the written exponent. "1e-400" gives 1 - 400 = -399, an underflow; "1e400" gives 401, an
  // overflow.
  std::size_t k = literal.front() == '-' ? 1 : 0;
  long long int_digits = 0;
  long long leading_fraction_zeros = 0;
  bool significant = false;
  while (k < literal.size() && literal[k] >= '0' && literal[k] <= '9') {
    if (literal[k] != '0' || significant) {
      significant = true;
      ++int_digits;
    }
    ++k;
  }
  if (k < literal.size() && literal[k] == '.') {
    ++k;
    while (!significant && k < literal.size() && literal[k] == '0') {
      ++leading_fraction_zeros;
      ++k;
    }
    while (k < literal.size() && literal[k] >= '0' && literal[k] <= '9') ++k;
  }
  long long exponent = 0;
  if (k < literal.size()) {
    ++k;
    bool neg = false;
    if (k < literal.size() && (literal[k] == '+' || literal[k] == '-')) neg = literal[k++] == '-';
    for (; k < literal.size(); ++k) {
      // Digits stop being added once the exponent reaches 100000, so a very long one cannot
      // overflow the integer.
      if (exponent < 100000) exponent = exponent * 10 + (literal[k] - '0');
    }
    if (neg) exponent = -exponent;
  }
  long long magnitude = int_digits > 0 ? int_digits : -leading_fraction_zeros;
  return magnitude + exponent <= 0;
}

}  // namespace

bool JsonLexer::fail_at(std::string message, std::size_t offset) {
  if (failed_) return false;
  failed_ = true;
  message_ = std::move(message);
  error_offset_ = offset;
  return false;
}

std::string JsonLexer::error_text() const {
  // Line and column are worked out only here, by scanning from the start of the text, so parsing
  // itself need not count lines. The text must still be alive.
  const TextPosition pos = position_of(s_, error_offset_);
  return message_ + " at line " + std::to_string(pos.line) + " column " +
         std::to_string(pos.column);
}

bool JsonLexer::literal(std::string_view rest) {
  for (char c : rest) {
    if (i_ >= end_) return fail("EOF while parsing a value");
    // The byte is consumed before it is compared, so the failure is placed at the byte that did
    // not match.
    if (s_[i_++] != c) return fail("expected ident");
  }
  return true;
}

bool JsonLexer::string_body(std::string& out) {
  bool needs_check = false;
  for (;;) {
    const std::size_t start = i_;
    while (i_ < end_) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      // Ordinary bytes are copied as one run up to a quote, a backslash or a control character.
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c >= 0x80) needs_check = true;
      ++i_;
    }
    out.append(s_.data() + start, i_ - start);
    if (i_ >= end_) return fail("EOF while parsing a string");
    const char c = s_[i_];
    if (c == '"') {
      ++i_;
      // Only raw bytes from 0x80 up call for this check. It covers the whole of `out`, including
      // anything the caller had put there before.
      if (needs_check && !is_valid_utf8(out)) return fail("invalid unicode code point");
      return true;
    }
    if (c != '\\') {
      ++i_;
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
    ++i_;
    if (i_ >= end_) return fail("EOF while parsing a string");
    switch (s_[i_++]) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u':
        if (!unicode_escape(out)) return false;
        break;
      default:
        return fail("invalid escape");
    }
  }
}

bool JsonLexer::hex4(std::uint32_t& out) {
  // With fewer than four bytes left the input counts as ended, even if one of them is a closing
  // quote, and the failure is placed at the end.
  if (i_ + 4 > end_) {
    i_ = end_;
    return fail("EOF while parsing a string");
  }
  out = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(s_[i_++]);
    if (v < 0) return fail("invalid escape");
    out = (out << 4) | static_cast<std::uint32_t>(v);
  }
  return true;
}

// After "\u": one code point, or a surrogate pair written as two escapes.
bool JsonLexer::unicode_escape(std::string& out) {
  std::uint32_t first = 0;
  if (!hex4(first)) return false;
  // A low surrogate cannot come first. A high one (0xD800 to 0xDBFF) must be followed at once by a
  // second escape holding a low one.
  if (first >= 0xDC00 && first <= 0xDFFF) return fail("lone leading surrogate in hex escape");
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, static_cast<char32_t>(first));
    return true;
  }
  for (const char expected : {'\\', 'u'}) {
    if (i_ >= end_) return fail("EOF while parsing a string");
    if (s_[i_++] != expected) return fail("unexpected end of hex escape");
  }
  std::uint32_t second = 0;
  if (!hex4(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return fail("lone leading surrogate in hex escape");
  append_utf8(out, static_cast<char32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)));
  return true;
}

// The caller must not be at the end, as the first byte is read unchecked. The literal is a view
// into the text and lives only as long as it does.
bool JsonLexer::number(Number& out) {
  const std::size_t start = i_;
  out = Number{};
  out.negative = s_[i_] == '-';
  if (out.negative) ++i_;
  if (i_ >= end_) return fail("EOF while parsing a value");
  const char c = s_[i_++];
  bool overflow = false;
  if (c == '0') {
    // A zero may not be followed by another digit, so "01" is refused.
    if (i_ < end_ && s_[i_] >= '0' && s_[i_] <= '9') return peek_fail("invalid number");
  } else if (c >= '1' && c <= '9') {
    out.magnitude = static_cast<std::uint64_t>(c - '0');
    while (i_ < end_ && s_[i_] >= '0' && s_[i_] <= '9') {
      const auto digit = static_cast<std::uint64_t>(s_[i_] - '0');
      // Tested before multiplying. After 1844674407370955161 a digit 5 still fits, giving the
      // largest 64-bit value, and a 6 does not. Once this is set the wrapped magnitude is not
      // used, because the number is then taken as a float.
      if (out.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      out.magnitude = out.magnitude * 10 + digit;
      ++i_;
    }
  } else {
    return fail("invalid number");
  }
  bool is_float = overflow;
  if (i_ < end_ && s_[i_] == '.') {
    is_float = true;
    ++i_;
    if (i_ >= end_) return peek_fail("EOF while parsing a value");
    if (s_[i_] < '0' || s_[i_] > '9') return peek_fail("invalid number");
    while (i_ < end_ && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
  }
  if (i_ < end_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
    is_float = true;
    ++i_;
    if (i_ < end_ && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
    if (i_ >= end_) return fail("EOF while parsing a value");
    const char d = s_[i_++];
    if (d < '0' || d > '9') return fail("invalid number");
    while (i_ < end_ && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
  }
  // "-0" keeps no sign as an integer, and a negative beyond 64 bits none either.
  constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
  if (!is_float && out.negative && (out.magnitude == 0 || out.magnitude > kMinMagnitude)) {
    is_float = true;
  }
  out.integral = !is_float;
  out.literal = s_.substr(start, i_ - start);
  return true;
}

bool JsonLexer::number_value(std::string_view literal, double& out) {
  double value = 0;
  auto [ptr, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  // from_chars reports too large and too small with the same code and leaves `value` alone, so the
  // literal itself has to tell them apart. An underflow keeps its sign: "-1e-400" reads as -0.0.
  if (ec == std::errc::result_out_of_range) {
    if (!is_underflow(literal)) return fail("number out of range");
    value = literal.front() == '-' ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != literal.data() + literal.size()) {
    return fail("invalid number");
  }
  out = value;
  return true;
}

}  // namespace corvantix::wire
