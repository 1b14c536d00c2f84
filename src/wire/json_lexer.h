#pragma once
// The tokens of strict JSON text, shared by the value-tree reader (wire/reader.h) and
// the forensic pull reader: white space, literals, strings with their escapes and UTF-8
// check, numbers, and failures with the place a person would look at. A failure is
// placed either at the byte just consumed (`fail`) or at the byte looked at next
// (`peek_fail`); the first one is kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvantix::wire {

class JsonLexer {
 public:
  // Reads `text[begin, end)`; positions in messages count from the start of `text`.
  JsonLexer(std::string_view text, std::size_t begin, std::size_t end)
      : s_(text), i_(begin), end_(end < text.size() ? end : text.size()) {}

  std::string_view text() const { return s_; }
  std::size_t pos() const { return i_; }
  bool at_end() const { return i_ >= end_; }
  // The byte at the current place; only when not at the end.
  char current() const { return s_[i_]; }
  void advance() { ++i_; }

  void skip_space() {
    while (i_ < end_ && is_space(s_[i_])) ++i_;
  }

  // Always false.
  bool fail(std::string message) { return fail_at(std::move(message), i_); }
  bool peek_fail(std::string message) {
    return fail_at(std::move(message), i_ + 1 < end_ ? i_ + 1 : end_);
  }
  bool fail_at(std::string message, std::size_t offset);
  bool failed() const { return failed_; }
  const std::string& message() const { return message_; }
  std::size_t error_offset() const { return error_offset_; }
  // The message with " at line L column C".
  std::string error_text() const;

  // The rest of `true`, `false` or `null` after its first letter.
  bool literal(std::string_view rest);

  // After the opening quote: the string's text appended to `out`, the place after the
  // closing quote.
  bool string_body(std::string& out);

  struct Number {
    bool negative = false;
    // No fraction or exponent and the digits fit 64 bits. A negative integer of
    // magnitude 0 or beyond 2^63 has no signed form: the reader takes it as a float.
    bool integral = false;
    std::uint64_t magnitude = 0;  // of an integral number
    std::string_view literal;     // the number as written
  };
  // A number's grammar, at the current place.
  bool number(Number& out);
  // The value of a number's literal: a literal too small to hold reads as zero, one too
  // large fails with "number out of range".
  bool number_value(std::string_view literal, double& out);

  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

 private:
  bool hex4(std::uint32_t& out);
  bool unicode_escape(std::string& out);

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t end_ = 0;
  std::string message_;
  std::size_t error_offset_ = 0;
  bool failed_ = false;
};

}  // namespace corvantix::wire
