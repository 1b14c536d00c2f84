#include "forensics/json_pull.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "core/text.h"
#include "wire/reader.h"

namespace corvantix::forensics {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_json_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

}  // namespace

JsonPull::JsonPull(std::string_view text) : JsonPull(text, 0, text.size()) {}

JsonPull::JsonPull(std::string_view text, std::size_t begin, std::size_t end)
    : s_(text), i_(begin), end_(end < text.size() ? end : text.size()) {}

bool JsonPull::fail_at(std::string message, std::size_t offset) {
  if (failed_) return false;
  failed_ = true;
  message_ = std::move(message);
  error_offset_ = offset;
  return false;
}

bool JsonPull::fail(std::string message) { return fail_at(std::move(message), i_); }

bool JsonPull::adopt_failure(const JsonPull& other) {
  return fail_at(other.message_, other.error_offset_);
}

bool JsonPull::peek_fail(std::string message) {
  return fail_at(std::move(message), i_ + 1 < end_ ? i_ + 1 : end_);
}

std::string JsonPull::error() const {
  const wire::TextPosition pos = wire::position_of(s_, error_offset_);
  return message_ + " at line " + std::to_string(pos.line) + " column " +
         std::to_string(pos.column);
}

void JsonPull::skip_space() {
  while (i_ < end_ && is_json_space(s_[i_])) ++i_;
}

JsonPull::Kind JsonPull::peek() {
  if (failed_) return Kind::invalid;
  skip_space();
  if (i_ >= end_) return Kind::invalid;
  switch (s_[i_]) {
    case 'n':
      return Kind::null;
    case 't':
    case 'f':
      return Kind::boolean;
    case '"':
      return Kind::string;
    case '[':
      return Kind::array;
    case '{':
      return Kind::object;
    default:
      return (s_[i_] == '-' || (s_[i_] >= '0' && s_[i_] <= '9')) ? Kind::number : Kind::invalid;
  }
}

bool JsonPull::literal(std::string_view rest) {
  for (char c : rest) {
    if (i_ >= end_) return fail("EOF while parsing a value");
    if (s_[i_++] != c) return fail("expected ident");
  }
  return true;
}

bool JsonPull::read_null() {
  if (failed_) return false;
  skip_space();
  if (i_ >= end_) return peek_fail("EOF while parsing a value");
  if (s_[i_] != 'n') return peek_fail("expected value");
  ++i_;
  return literal("ull");
}

bool JsonPull::read_bool(bool& out) {
  if (failed_) return false;
  skip_space();
  if (i_ >= end_) return peek_fail("EOF while parsing a value");
  if (s_[i_] == 't') {
    ++i_;
    out = true;
    return literal("rue");
  }
  if (s_[i_] == 'f') {
    ++i_;
    out = false;
    return literal("alse");
  }
  return peek_fail("expected value");
}

bool JsonPull::read_string(std::string& out) {
  if (failed_) return false;
  skip_space();
  if (i_ >= end_) return peek_fail("EOF while parsing a value");
  if (s_[i_] != '"') return peek_fail("expected value");
  ++i_;
  out.clear();
  return parse_string_body(out);
}

bool JsonPull::parse_string_body(std::string& out) {
  bool needs_check = false;
  for (;;) {
    const std::size_t start = i_;
    while (i_ < end_) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c >= 0x80) needs_check = true;
      ++i_;
    }
    out.append(s_.data() + start, i_ - start);
    if (i_ >= end_) return fail("EOF while parsing a string");
    const char c = s_[i_];
    if (c == '"') {
      ++i_;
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
        if (!parse_unicode_escape(out)) return false;
        break;
      default:
        return fail("invalid escape");
    }
  }
}

bool JsonPull::parse_hex4(std::uint32_t& out) {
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

bool JsonPull::parse_unicode_escape(std::string& out) {
  std::uint32_t first = 0;
  if (!parse_hex4(first)) return false;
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
  if (!parse_hex4(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return fail("lone leading surrogate in hex escape");
  append_utf8(out, static_cast<char32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)));
  return true;
}

bool JsonPull::read_number(Number& out) {
  if (failed_) return false;
  skip_space();
  if (i_ >= end_) return peek_fail("EOF while parsing a value");
  const std::size_t start = i_;
  out = Number{};
  out.negative = s_[i_] == '-';
  if (out.negative) ++i_;
  if (i_ >= end_) return fail("EOF while parsing a value");
  const char c = s_[i_++];
  bool overflow = false;
  if (c == '0') {
    if (i_ < end_ && s_[i_] >= '0' && s_[i_] <= '9') return peek_fail("invalid number");
  } else if (c >= '1' && c <= '9') {
    out.magnitude = static_cast<std::uint64_t>(c - '0');
    while (i_ < end_ && s_[i_] >= '0' && s_[i_] <= '9') {
      const auto digit = static_cast<std::uint64_t>(s_[i_] - '0');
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
  out.is_integer = !is_float;
  const std::string_view literal_text = s_.substr(start, i_ - start);
  double value = 0;
  auto [ptr, ec] =
      std::from_chars(literal_text.data(), literal_text.data() + literal_text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small to hold (a negative exponent) reads as zero; too large is refused.
    const std::size_t e = literal_text.find_first_of("eE");
    if (e == std::string_view::npos || e + 1 >= literal_text.size() || literal_text[e + 1] != '-') {
      return fail("number out of range");
    }
    value = out.negative ? -0.0 : 0.0;
  } else if (ec != std::errc()) {
    return fail("invalid number");
  }
  out.value = value;
  return true;
}

bool JsonPull::begin_object() {
  if (failed_) return false;
  skip_space();
  if (i_ >= end_) return peek_fail("EOF while parsing a value");
  if (s_[i_] != '{') return peek_fail("expected value");
  if (first_.size() + 1 >= static_cast<std::size_t>(wire::kRecursionLimit)) {
    return peek_fail("recursion limit exceeded");
  }
  ++i_;
  first_.push_back('1');
  return true;
}

bool JsonPull::next_key(std::string& key) {
  if (failed_) return false;
  skip_space();
  if (i_ >= end_) return peek_fail("EOF while parsing an object");
  const bool first = first_.back() == '1';
  if (s_[i_] == '}') {
    ++i_;
    first_.pop_back();
    return false;
  }
  if (!first) {
    if (s_[i_] != ',') return peek_fail("expected `,` or `}`");
    ++i_;
    skip_space();
    if (i_ >= end_) return peek_fail("EOF while parsing a value");
    if (s_[i_] == '}') return peek_fail("trailing comma");
  }
  first_.back() = '0';
  if (s_[i_] != '"') return peek_fail("key must be a string");
  ++i_;
  key.clear();
  if (!parse_string_body(key)) return false;
  skip_space();
  if (i_ >= end_) return peek_fail("EOF while parsing an object");
  if (s_[i_] != ':') return peek_fail("expected `:`");
  ++i_;
  return true;
}

bool JsonPull::begin_array() {
  if (failed_) return false;
  skip_space();
  if (i_ >= end_) return peek_fail("EOF while parsing a value");
  if (s_[i_] != '[') return peek_fail("expected value");
  if (first_.size() + 1 >= static_cast<std::size_t>(wire::kRecursionLimit)) {
    return peek_fail("recursion limit exceeded");
  }
  ++i_;
  first_.push_back('1');
  return true;
}

bool JsonPull::next_element() {
  if (failed_) return false;
  skip_space();
  if (i_ >= end_) return peek_fail("EOF while parsing a list");
  const bool first = first_.back() == '1';
  if (s_[i_] == ']') {
    ++i_;
    first_.pop_back();
    return false;
  }
  if (!first) {
    if (s_[i_] != ',') return peek_fail("expected `,` or `]`");
    ++i_;
    skip_space();
    if (i_ >= end_) return peek_fail("EOF while parsing a value");
    if (s_[i_] == ']') return peek_fail("trailing comma");
  }
  first_.back() = '0';
  return true;
}

bool JsonPull::skip_any() {
  switch (peek()) {
    case Kind::null:
      return read_null();
    case Kind::boolean: {
      bool b = false;
      return read_bool(b);
    }
    case Kind::number: {
      Number n;
      return read_number(n);
    }
    case Kind::string: {
      std::string text;
      return read_string(text);
    }
    case Kind::array:
      if (!begin_array()) return false;
      while (next_element()) {
        if (!skip_any()) return false;
      }
      return !failed_;
    case Kind::object: {
      if (!begin_object()) return false;
      std::string key;
      while (next_key(key)) {
        if (!skip_any()) return false;
      }
      return !failed_;
    }
    case Kind::invalid:
      break;
  }
  if (failed_) return false;
  if (i_ >= end_) return peek_fail("EOF while parsing a value");
  return peek_fail("expected value");
}

bool JsonPull::skip_value() { return skip_any(); }

bool JsonPull::skip_value_span(std::size_t& begin, std::size_t& end) {
  skip_space();
  begin = i_;
  if (!skip_any()) return false;
  end = i_;
  return true;
}

bool JsonPull::finish() {
  if (failed_) return false;
  skip_space();
  if (i_ < end_) return peek_fail("trailing characters");
  return true;
}

}  // namespace corvantix::forensics
