#pragma once
// A pull reader over JSON text: the caller asks for the value it expects next and the
// reader takes it straight from the text, so a page becomes records without a value
// tree in between. Strict like the wire reader, and made of the same tokens (one value, no trailing
// commas, valid UTF-8, integers kept apart from numbers with a fraction or exponent). The first
// failure is kept; every later call fails at once. Messages end in " at line L column C".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/json_lexer.h"

namespace corvantix::forensics {

class JsonPull {
 public:
  enum class Kind { null, boolean, number, string, array, object, invalid };

  struct Number {
    bool is_integer = false;  // no fraction, no exponent, fits 64 bits
    bool negative = false;
    std::uint64_t magnitude = 0;  // of an integer
    double value = 0;             // of any number
  };

  // Reads `text[begin, end)`; positions in messages count from the start of `text`.
  explicit JsonPull(std::string_view text);
  JsonPull(std::string_view text, std::size_t begin, std::size_t end);

  // What the next value is, by its first character (white space skipped).
  Kind peek();

  bool read_null();
  bool read_bool(bool& out);
  bool read_string(std::string& out);
  bool read_number(Number& out);

  // `begin_object`, then `next_key` until it answers false with no error (the closing
  // brace read); each key is followed by one value. Arrays alike with `next_element`.
  bool begin_object();
  bool next_key(std::string& key);
  bool begin_array();
  bool next_element();

  // Reads one value of any kind and drops it; `skip_value_span` also tells where it lies.
  bool skip_value();
  bool skip_value_span(std::size_t& begin, std::size_t& end);

  // Only white space may follow the value.
  bool finish();

  // Sets the failure at the current place; always false.
  bool fail(std::string message);
  bool failed() const { return lx_.failed(); }
  // Takes over the failure of a reader over a part of the same text; always false.
  bool adopt_failure(const JsonPull& other);
  // The message with its position.
  std::string error() const;

  std::string_view text() const { return lx_.text(); }

 private:
  bool skip_any();

  wire::JsonLexer lx_;
  // One entry per open container: no member read yet.
  std::string first_;
};

}  // namespace corvantix::forensics
