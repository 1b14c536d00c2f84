/*
 * Reads JSON front to back, with the caller asking for each value, key or element in turn. The
 * methods share one lexer, which holds the position and the failure; once it has failed, further
 * reads answer false. first_ has one mark per open container, '1' until its first member is begun,
 * and so also gives the depth. After begin_object or begin_array the caller alternates next_key or
 * next_element with reading or skipping exactly one value, until the answer is false.
 */
#include "forensics/json_pull.h"

#include "wire/reader.h"

namespace corvantix::forensics {

JsonPull::JsonPull(std::string_view text) : JsonPull(text, 0, text.size()) {}

JsonPull::JsonPull(std::string_view text, std::size_t begin, std::size_t end)
    : lx_(text, begin, end) {}

bool JsonPull::fail(std::string message) { return lx_.fail(std::move(message)); }

// Message and offset are taken over unchanged, so the error text fits only if both readers work on
// the same text.
bool JsonPull::adopt_failure(const JsonPull& other) {
  return lx_.fail_at(other.lx_.message(), other.lx_.error_offset());
}

std::string JsonPull::error() const { return lx_.error_text(); }

// Judges by the first character and consumes only white space, so the kind does not promise a
// well-formed value: "nul" answers null and then fails in read_null. At the end of the text it
// answers invalid without recording an error.
JsonPull::Kind JsonPull::peek() {
  if (lx_.failed()) return Kind::invalid;
  lx_.skip_space();
  if (lx_.at_end()) return Kind::invalid;
  const char c = lx_.current();
  switch (c) {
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
      return (c == '-' || (c >= '0' && c <= '9')) ? Kind::number : Kind::invalid;
  }
}

bool JsonPull::read_null() {
  if (lx_.failed()) return false;
  lx_.skip_space();
  if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a value");
  if (lx_.current() != 'n') return lx_.peek_fail("expected value");
  lx_.advance();
  return lx_.literal("ull");
}

bool JsonPull::read_bool(bool& out) {
  if (lx_.failed()) return false;
  lx_.skip_space();
  if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a value");
  if (lx_.current() == 't') {
    lx_.advance();
    // Set before the rest of the word is checked, so `out` counts only if the call answers true.
    out = true;
    return lx_.literal("rue");
  }
  if (lx_.current() == 'f') {
    lx_.advance();
    out = false;
    return lx_.literal("alse");
  }
  return lx_.peek_fail("expected value");
}

bool JsonPull::read_string(std::string& out) {
  if (lx_.failed()) return false;
  lx_.skip_space();
  if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a value");
  if (lx_.current() != '"') return lx_.peek_fail("expected value");
  lx_.advance();
  out.clear();
  return lx_.string_body(out);
}

bool JsonPull::read_number(Number& out) {
  if (lx_.failed()) return false;
  lx_.skip_space();
  if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a value");
  // The lexer first scans the number, then converts its literal into out.value. If that last step
  // fails, the other fields are already filled.
  out = Number{};
  wire::JsonLexer::Number number;
  if (!lx_.number(number)) return false;
  out.negative = number.negative;
  out.magnitude = number.magnitude;
  out.is_integer = number.integral;
  return lx_.number_value(number.literal, out.value);
}

bool JsonPull::begin_object() {
  if (lx_.failed()) return false;
  lx_.skip_space();
  if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a value");
  if (lx_.current() != '{') return lx_.peek_fail("expected value");
  // first_.size() is the number of containers already open. A limit of 4 would let three be open
  // at once and refuse the fourth, as 3 + 1 >= 4. The same test in begin_array bounds the
  // recursion of skip_any.
  if (first_.size() + 1 >= static_cast<std::size_t>(wire::kRecursionLimit)) {
    return lx_.peek_fail("recursion limit exceeded");
  }
  lx_.advance();
  first_.push_back('1');
  return true;
}

// False means either the end of the object or a failure; error state tells them apart. An object
// must be open, as first_.back() needs an element, and the previous key's value must have been
// consumed.
bool JsonPull::next_key(std::string& key) {
  if (lx_.failed()) return false;
  lx_.skip_space();
  if (lx_.at_end()) return lx_.peek_fail("EOF while parsing an object");
  const bool first = first_.back() == '1';
  if (lx_.current() == '}') {
    lx_.advance();
    first_.pop_back();
    return false;
  }
  // After the first member a comma is required, and a "}" straight after it is refused: {} is
  // accepted, {"a":1,} is not.
  if (!first) {
    if (lx_.current() != ',') return lx_.peek_fail("expected `,` or `}`");
    lx_.advance();
    lx_.skip_space();
    if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a value");
    if (lx_.current() == '}') return lx_.peek_fail("trailing comma");
  }
  // Cleared as soon as a member begins, so that the next call demands a comma.
  first_.back() = '0';
  if (lx_.current() != '"') return lx_.peek_fail("key must be a string");
  lx_.advance();
  key.clear();
  if (!lx_.string_body(key)) return false;
  lx_.skip_space();
  if (lx_.at_end()) return lx_.peek_fail("EOF while parsing an object");
  if (lx_.current() != ':') return lx_.peek_fail("expected `:`");
  lx_.advance();
  return true;
}

bool JsonPull::begin_array() {
  if (lx_.failed()) return false;
  lx_.skip_space();
  if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a value");
  if (lx_.current() != '[') return lx_.peek_fail("expected value");
  if (first_.size() + 1 >= static_cast<std::size_t>(wire::kRecursionLimit)) {
    return lx_.peek_fail("recursion limit exceeded");
  }
  lx_.advance();
  first_.push_back('1');
  return true;
}

// Stops at the start of the element without checking that a value is there: for [,1] it answers
// true at the comma, and the read that follows fails with "expected value".
bool JsonPull::next_element() {
  if (lx_.failed()) return false;
  lx_.skip_space();
  if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a list");
  const bool first = first_.back() == '1';
  if (lx_.current() == ']') {
    lx_.advance();
    first_.pop_back();
    return false;
  }
  if (!first) {
    if (lx_.current() != ',') return lx_.peek_fail("expected `,` or `]`");
    lx_.advance();
    lx_.skip_space();
    if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a value");
    if (lx_.current() == ']') return lx_.peek_fail("trailing comma");
  }
  first_.back() = '0';
  return true;
}

// Reads the value in full and throws it away, so malformed JSON inside a skipped value is still an
// error. Calls itself once for each element or member value.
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
      // The loop ends on "]" and on a failure alike, so the lexer has to say which it was.
      return !lx_.failed();
    case Kind::object: {
      if (!begin_object()) return false;
      std::string key;
      while (next_key(key)) {
        if (!skip_any()) return false;
      }
      return !lx_.failed();
    }
    case Kind::invalid:
      break;
  }
  // peek records no error of its own, so an invalid start gets its message here.
  if (lx_.failed()) return false;
  if (lx_.at_end()) return lx_.peek_fail("EOF while parsing a value");
  return lx_.peek_fail("expected value");
}

bool JsonPull::skip_value() { return skip_any(); }

// The span leaves out the white space before the value: for " [1, 2] ," it covers "[1, 2]". On
// failure `begin` is already set, but `end` is not.
bool JsonPull::skip_value_span(std::size_t& begin, std::size_t& end) {
  lx_.skip_space();
  begin = lx_.pos();
  if (!skip_any()) return false;
  end = lx_.pos();
  return true;
}

// Call it after the outermost value: "1 " passes, while "1 2" fails at the 2.
bool JsonPull::finish() {
  if (lx_.failed()) return false;
  lx_.skip_space();
  if (!lx_.at_end()) return lx_.peek_fail("trailing characters");
  return true;
}

}  // namespace corvantix::forensics
