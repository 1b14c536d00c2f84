/*
 * Parses JSON text into a value tree and, for later messages, finds where a given value stands in
 * the text. The parser drives the shared lexer by recursive descent, and a failed step returns
 * false all the way up, leaving the message and place in the lexer. locate_in_text walks the text
 * again from the start, so the tree does not have to carry positions.
 */
#include "wire/reader.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <utility>

#include "wire/json_lexer.h"

namespace corvantix::wire {

// Columns count bytes, not characters. An offset just past a byte yields that byte's column
// counted from 1: in "ab\ncd", offset 4 is column 1 of the second line, the "c". An offset beyond
// the text is taken as its end.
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

// Recursive descent over the shared lexer's tokens.
class Parser {
 public:
  Parser(std::string_view text, RepeatedKeys repeats)
      : lx_(text, 0, text.size()), repeats_(repeats) {}

  // One value must fill the whole text; only white space may follow it.
  bool parse_document(Json& out) {
    if (!parse_value(out)) return false;
    lx_.skip_space();
    if (!lx_.at_end()) return lx_.peek_fail("trailing characters");
    return true;
  }

  std::string error_text() const { return lx_.error_text(); }

  // Walks to the value at `path` and returns the offset where it ends.
  std::size_t locate(const std::vector<PathStep>& path, bool after_key) {
    lx_.skip_space();
    // Each step leaves the cursor at the start of the chosen value. If the text ends, an element
    // is missing or a skipped value does not parse, the place reached so far is the answer.
    for (std::size_t step = 0; step < path.size(); ++step) {
      const PathStep& p = path[step];
      if (lx_.at_end()) return lx_.pos();
      if (p.is_index && lx_.current() == '[') {
        lx_.advance();
        // Elements before the wanted one have to be parsed in full, since only that shows where
        // they end.
        for (std::size_t n = 0; n < p.index; ++n) {
          Json skipped;
          lx_.skip_space();
          if (!parse_value(skipped)) return lx_.pos();
          lx_.skip_space();
          if (!lx_.at_end() && lx_.current() == ',') lx_.advance();
        }
        lx_.skip_space();
      } else if (!p.is_index && lx_.current() == '{') {
        lx_.advance();
        bool found = false;
        std::size_t earlier = 0;  // members with the step's key passed so far
        while (!found) {
          lx_.skip_space();
          if (lx_.at_end() || lx_.current() != '"') return lx_.pos();
          lx_.advance();
          std::string key;
          if (!lx_.string_body(key)) return lx_.pos();
          // For a key step, `index` picks among members with the same key: with index 1,
          // {"a":1,"a":2} leads to the second. The count goes up only when the key matches.
          if (key == p.key && earlier++ == p.index) {
            // The place wanted here is just after the key's closing quote, before the colon. An
            // index as the last step ignores `after_key`.
            if (after_key && step + 1 == path.size()) return lx_.pos();
            found = true;
          }
          lx_.skip_space();
          if (!lx_.at_end() && lx_.current() == ':') lx_.advance();
          lx_.skip_space();
          if (!found) {
            Json skipped;
            if (!parse_value(skipped)) return lx_.pos();
            lx_.skip_space();
            if (!lx_.at_end() && lx_.current() == ',') lx_.advance();
          }
        }
      } else {
        // The step does not fit the value found, so the rest of the path is dropped and the end of
        // this value is used.
        break;
      }
    }
    Json target;
    // The result is ignored on purpose: after a failure the cursor stands where parsing stopped,
    // which is still the best place to give.
    parse_value(target);
    return lx_.pos();
  }

 private:
  bool parse_value(Json& out) {
    lx_.skip_space();
    if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a value");
    switch (lx_.current()) {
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
        lx_.advance();
        std::string text;
        if (!lx_.string_body(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        lx_.advance();
        // Set before the rest of the word is checked; if that fails, parse_json discards the whole
        // tree.
        out = true;
        return lx_.literal("rue");
      case 'f':
        lx_.advance();
        out = false;
        return lx_.literal("alse");
      case 'n':
        lx_.advance();
        out = nullptr;
        return lx_.literal("ull");
      case '[':
        return parse_array(out);
      case '{':
        return parse_object(out);
      default:
        return lx_.peek_fail("expected value");
    }
  }

  bool enter() {
    // The container that brings the count to zero is refused, so at most kRecursionLimit - 1 can
    // be open at once. This bounds the call stack on deeply nested input. A container gives its
    // level back only when it closes properly.
    if (--remaining_depth_ == 0) return lx_.peek_fail("recursion limit exceeded");
    lx_.advance();
    return true;
  }

  bool parse_array(Json& out) {
    if (!enter()) return false;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    bool first = true;
    for (;;) {
      lx_.skip_space();
      if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a list");
      const char c = lx_.current();
      if (c == ']') {
        lx_.advance();
        break;
      }
      // A comma counts as a separator only after an element. In "[,1]" it falls through to
      // parse_value and is refused as "expected value".
      if (c == ',' && !first) {
        lx_.advance();
        lx_.skip_space();
        if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a value");
        if (lx_.current() == ']') return lx_.peek_fail("trailing comma");
      } else if (first) {
        first = false;
      } else {
        return lx_.peek_fail("expected `,` or `]`");
      }
      // The element is built in place. Parsing it never touches `items`, so the reference to it
      // stays valid throughout.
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
      lx_.skip_space();
      if (lx_.at_end()) return lx_.peek_fail("EOF while parsing an object");
      const char c = lx_.current();
      if (c == '}') {
        lx_.advance();
        break;
      }
      if (c == ',' && !first) {
        lx_.advance();
        lx_.skip_space();
      } else if (first) {
        first = false;
      } else {
        return lx_.peek_fail("expected `,` or `}`");
      }
      if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a value");
      if (lx_.current() == '}') return lx_.peek_fail("trailing comma");
      if (lx_.current() != '"') return lx_.peek_fail("key must be a string");
      lx_.advance();
      std::string key;
      if (!lx_.string_body(key)) return false;
      // Checked before the key is moved into `members`. The lexer stands just after the closing
      // quote, so the message points there.
      if (repeats_ == RepeatedKeys::refuse && is_duplicate(members, many_keys, key)) {
        return lx_.fail("duplicate field `" + key + "`");
      }
      lx_.skip_space();
      if (lx_.at_end()) return lx_.peek_fail("EOF while parsing an object");
      if (lx_.current() != ':') return lx_.peek_fail("expected `:`");
      lx_.advance();
      // Appending directly, without looking for the key, is what lets repeated members survive
      // under RepeatedKeys::keep.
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
    // The set is filled once, when the 17th key arrives, and an empty set means that has not
    // happened yet. From then on each insert both tests the key and records it, so the caller must
    // append every key that passes.
    if (many.empty()) {
      for (const auto& member : members) many.insert(member.first);
    }
    return !many.insert(key).second;
  }

  bool parse_number(Json& out) {
    JsonLexer::Number number;
    if (!lx_.number(number)) return false;
    if (number.integral) {
      // Non-negative integers are stored unsigned, which keeps values above the signed 64-bit
      // range exact.
      if (!number.negative) {
        out = number.magnitude;
      } else if (number.magnitude == std::uint64_t{1} << 63) {
        out = std::numeric_limits<std::int64_t>::min();
      } else {
        out = -static_cast<std::int64_t>(number.magnitude);
      }
      return true;
    }
    double value = 0;
    if (!lx_.number_value(number.literal, value)) return false;
    out = value;
    return true;
  }

  JsonLexer lx_;
  RepeatedKeys repeats_;
  int remaining_depth_ = kRecursionLimit;
};

}  // namespace

Result<Json> parse_json(std::string_view text, RepeatedKeys repeats) {
  Parser parser(text, repeats);
  Json value;
  // The position is worked out only on failure, and the partly built value is dropped.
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
