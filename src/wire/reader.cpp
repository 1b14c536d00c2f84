#include "wire/reader.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/text.h"

namespace corvantix::wire {

TextPosition position_of(std::string_view text, std::size_t offset) {
  TextPosition pos;
  if (offset > text.size()) offset = text.size();
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++pos.line;
      line_start = i + 1;
    }
  }
  pos.column = offset - line_start;
  return pos;
}

namespace {

// Past this many keys an object checks duplicates through a hash set instead of a scan.
constexpr std::size_t kLinearKeyCheck = 16;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Recursive-descent reader. Failures are placed either at the byte just consumed or
// at the byte looked at next, which is what makes "column" point where a person
// would look.
class Parser {
 public:
  Parser(std::string_view text, RepeatedKeys repeats) : s_(text), repeats_(repeats) {}

  bool parse_document(Json& out) {
    if (!parse_value(out)) return false;
    skip_space();
    if (i_ < s_.size()) return peek_fail("trailing characters");
    return true;
  }

  std::string error_text() const {
    TextPosition pos = position_of(s_, error_offset_);
    return error_ + " at line " + std::to_string(pos.line) + " column " +
           std::to_string(pos.column);
  }

  // Walks to the value at `path` and returns the offset where it ends.
  std::size_t locate(const std::vector<PathStep>& path, bool after_key) {
    skip_space();
    for (std::size_t step = 0; step < path.size(); ++step) {
      const PathStep& p = path[step];
      if (i_ >= s_.size()) return i_;
      if (p.is_index && s_[i_] == '[') {
        ++i_;
        for (std::size_t n = 0; n < p.index; ++n) {
          Json skipped;
          skip_space();
          if (!parse_value(skipped)) return i_;
          skip_space();
          if (i_ < s_.size() && s_[i_] == ',') ++i_;
        }
        skip_space();
      } else if (!p.is_index && s_[i_] == '{') {
        ++i_;
        bool found = false;
        std::size_t earlier = 0;  // members with the step's key passed so far
        while (!found) {
          skip_space();
          if (i_ >= s_.size() || s_[i_] != '"') return i_;
          ++i_;
          std::string key;
          if (!parse_string(key)) return i_;
          if (key == p.key && earlier++ == p.index) {
            if (after_key && step + 1 == path.size()) return i_;
            found = true;
          }
          skip_space();
          if (i_ < s_.size() && s_[i_] == ':') ++i_;
          skip_space();
          if (!found) {
            Json skipped;
            if (!parse_value(skipped)) return i_;
            skip_space();
            if (i_ < s_.size() && s_[i_] == ',') ++i_;
          }
        }
      } else {
        break;
      }
    }
    Json target;
    parse_value(target);
    return i_;
  }

 private:
  bool fail(std::string message) {
    error_ = std::move(message);
    error_offset_ = i_;
    return false;
  }
  bool peek_fail(std::string message) {
    error_ = std::move(message);
    error_offset_ = i_ + 1 < s_.size() ? i_ + 1 : s_.size();
    return false;
  }

  void skip_space() {
    while (i_ < s_.size() && is_space(s_[i_])) ++i_;
  }

  bool parse_value(Json& out) {
    skip_space();
    if (i_ >= s_.size()) return peek_fail("EOF while parsing a value");
    switch (s_[i_]) {
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return parse_number(out);
      case '"': {
        ++i_;
        std::string text;
        if (!parse_string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        ++i_;
        out = true;
        return parse_ident("rue");
      case 'f':
        ++i_;
        out = false;
        return parse_ident("alse");
      case 'n':
        ++i_;
        out = nullptr;
        return parse_ident("ull");
      case '[':
        return parse_array(out);
      case '{':
        return parse_object(out);
      default:
        return peek_fail("expected value");
    }
  }

  bool parse_ident(std::string_view rest) {
    for (char c : rest) {
      if (i_ >= s_.size()) return fail("EOF while parsing a value");
      if (s_[i_++] != c) return fail("expected ident");
    }
    return true;
  }

  bool enter() {
    if (--remaining_depth_ == 0) return peek_fail("recursion limit exceeded");
    ++i_;
    return true;
  }

  bool parse_array(Json& out) {
    if (!enter()) return false;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    bool first = true;
    for (;;) {
      skip_space();
      if (i_ >= s_.size()) return peek_fail("EOF while parsing a list");
      char c = s_[i_];
      if (c == ']') {
        ++i_;
        break;
      }
      if (c == ',' && !first) {
        ++i_;
        skip_space();
        if (i_ >= s_.size()) return peek_fail("EOF while parsing a value");
        if (s_[i_] == ']') return peek_fail("trailing comma");
      } else if (first) {
        first = false;
      } else {
        return peek_fail("expected `,` or `]`");
      }
      items.emplace_back();
      if (!parse_value(items.back())) return false;
    }
    ++remaining_depth_;
    return true;
  }

  bool parse_object(Json& out) {
    if (!enter()) return false;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    std::unordered_set<std::string> many_keys;
    bool first = true;
    for (;;) {
      skip_space();
      if (i_ >= s_.size()) return peek_fail("EOF while parsing an object");
      char c = s_[i_];
      if (c == '}') {
        ++i_;
        break;
      }
      if (c == ',' && !first) {
        ++i_;
        skip_space();
      } else if (first) {
        first = false;
      } else {
        return peek_fail("expected `,` or `}`");
      }
      if (i_ >= s_.size()) return peek_fail("EOF while parsing a value");
      if (s_[i_] == '}') return peek_fail("trailing comma");
      if (s_[i_] != '"') return peek_fail("key must be a string");
      ++i_;
      std::string key;
      if (!parse_string(key)) return false;
      if (repeats_ == RepeatedKeys::refuse && is_duplicate(members, many_keys, key)) {
        return fail("duplicate field `" + key + "`");
      }
      skip_space();
      if (i_ >= s_.size()) return peek_fail("EOF while parsing an object");
      if (s_[i_] != ':') return peek_fail("expected `:`");
      ++i_;
      members.emplace_back(std::move(key), nullptr);
      if (!parse_value(members.back().second)) return false;
    }
    ++remaining_depth_;
    return true;
  }

  static bool is_duplicate(const Json::object_t& members, std::unordered_set<std::string>& many,
                           const std::string& key) {
    if (members.size() < kLinearKeyCheck) {
      for (const auto& member : members) {
        if (member.first == key) return true;
      }
      return false;
    }
    if (many.empty()) {
      for (const auto& member : members) many.insert(member.first);
    }
    return !many.insert(key).second;
  }

  // Called after the opening quote; leaves `i_` after the closing one.
  bool parse_string(std::string& out) {
    bool needs_check = false;
    for (;;) {
      std::size_t start = i_;
      while (i_ < s_.size()) {
        auto c = static_cast<unsigned char>(s_[i_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c >= 0x80) needs_check = true;
        ++i_;
      }
      out.append(s_.data() + start, i_ - start);
      if (i_ >= s_.size()) return fail("EOF while parsing a string");
      char c = s_[i_];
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
      if (i_ >= s_.size()) return fail("EOF while parsing a string");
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

  bool parse_hex4(std::uint32_t& out) {
    if (i_ + 4 > s_.size()) {
      i_ = s_.size();
      return fail("EOF while parsing a string");
    }
    out = 0;
    for (int k = 0; k < 4; ++k) {
      int v = hex_value(s_[i_++]);
      if (v < 0) return fail("invalid escape");
      out = (out << 4) | static_cast<std::uint32_t>(v);
    }
    return true;
  }

  // After "\u": one code point, or a surrogate pair written as two escapes.
  bool parse_unicode_escape(std::string& out) {
    std::uint32_t first = 0;
    if (!parse_hex4(first)) return false;
    if (first >= 0xDC00 && first <= 0xDFFF) return fail("lone leading surrogate in hex escape");
    if (first < 0xD800 || first > 0xDBFF) {
      append_utf8(out, static_cast<char32_t>(first));
      return true;
    }
    for (char expected : {'\\', 'u'}) {
      if (i_ >= s_.size()) return fail("EOF while parsing a string");
      if (s_[i_++] != expected) return fail("unexpected end of hex escape");
    }
    std::uint32_t second = 0;
    if (!parse_hex4(second)) return false;
    if (second < 0xDC00 || second > 0xDFFF) return fail("lone leading surrogate in hex escape");
    append_utf8(out, static_cast<char32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)));
    return true;
  }

  bool parse_number(Json& out) {
    const std::size_t start = i_;
    const bool negative = s_[i_] == '-';
    if (negative) ++i_;
    if (i_ >= s_.size()) return fail("EOF while parsing a value");
    char c = s_[i_++];
    std::uint64_t magnitude = 0;
    bool overflow = false;
    if (c == '0') {
      if (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') return peek_fail("invalid number");
    } else if (c >= '1' && c <= '9') {
      magnitude = static_cast<std::uint64_t>(c - '0');
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
        auto digit = static_cast<std::uint64_t>(s_[i_] - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
        magnitude = magnitude * 10 + digit;
        ++i_;
      }
    } else {
      return fail("invalid number");
    }
    bool is_float = overflow;
    if (i_ < s_.size() && s_[i_] == '.') {
      is_float = true;
      ++i_;
      if (i_ >= s_.size()) return peek_fail("EOF while parsing a value");
      if (s_[i_] < '0' || s_[i_] > '9') return peek_fail("invalid number");
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      is_float = true;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= s_.size()) return fail("EOF while parsing a value");
      char d = s_[i_++];
      if (d < '0' || d > '9') return fail("invalid number");
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    if (!is_float) {
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (!negative) {
        out = magnitude;
        return true;
      }
      if (magnitude == kMinMagnitude) {
        out = std::numeric_limits<std::int64_t>::min();
        return true;
      }
      // "-0" has no integer form that keeps its sign, so it reads as a float.
      if (magnitude != 0 && magnitude < kMinMagnitude) {
        out = -static_cast<std::int64_t>(magnitude);
        return true;
      }
    }
    return finish_float(s_.substr(start, i_ - start), out);
  }

  bool finish_float(std::string_view literal, Json& out) {
    double value = 0;
    auto [ptr, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    if (ec == std::errc::result_out_of_range) {
      if (!is_underflow(literal)) return fail("number out of range");
      value = literal.front() == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc() || ptr != literal.data() + literal.size()) {
      return fail("invalid number");
    }
    out = value;
    return true;
  }

  // Tells a literal too small to represent (it reads as zero) from one too large: only
  // the sign of the decimal exponent of its first significant digit matters here.
  static bool is_underflow(std::string_view literal) {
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
        if (exponent < 100000) exponent = exponent * 10 + (literal[k] - '0');
      }
      if (neg) exponent = -exponent;
    }
    long long magnitude = int_digits > 0 ? int_digits : -leading_fraction_zeros;
    return magnitude + exponent <= 0;
  }

  std::string_view s_;
  RepeatedKeys repeats_;
  std::size_t i_ = 0;
  int remaining_depth_ = kRecursionLimit;
  std::string error_;
  std::size_t error_offset_ = 0;
};

}  // namespace

Result<Json> parse_json(std::string_view text, RepeatedKeys repeats) {
  Parser parser(text, repeats);
  Json value;
  if (!parser.parse_document(value)) return make_error(parser.error_text());
  return value;
}

TextPosition locate_in_text(std::string_view text, const std::vector<PathStep>& path,
                            bool after_key) {
  // Values skipped on the way may hold repeated keys that a record let through.
  Parser parser(text, RepeatedKeys::keep);
  return position_of(text, parser.locate(path, after_key));
}

}  // namespace corvantix::wire
