#include "wire/writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/text.h"
#include "wire/text_buffer.h"

namespace corvantix::wire {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The bytes of `word` that a JSON text needs escaped ('"', '\\', below 0x20) or that
// need the UTF-8 check (0x80 and above), as their high bits. The lowest one marked is
// exactly the first such byte: a false mark only ever lies above a true one, where a
// borrow ran on.
std::uint64_t special_bytes(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  const std::uint64_t quote = word ^ (ones * '"');
  const std::uint64_t backslash = word ^ (ones * '\\');
  const std::uint64_t below_space = word - ones * 0x20;
  const std::uint64_t zero_in_quote = (quote - ones) & ~quote;
  const std::uint64_t zero_in_backslash = (backslash - ones) & ~backslash;
  return (below_space | zero_in_quote | zero_in_backslash | word) & highs;
}

bool is_plain_byte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

char* put_escape(char* at, unsigned char c) {
  *at++ = '\\';
  switch (c) {
    case '"':
    case '\\':
      *at++ = static_cast<char>(c);
      return at;
    case '\b':
      *at++ = 'b';
      return at;
    case '\f':
      *at++ = 'f';
      return at;
    case '\n':
      *at++ = 'n';
      return at;
    case '\r':
      *at++ = 'r';
      return at;
    case '\t':
      *at++ = 't';
      return at;
    default:
      at[0] = 'u';
      at[1] = '0';
      at[2] = '0';
      at[3] = kHex[c >> 4];
      at[4] = kHex[c & 0xF];
      return at + 5;
  }
}

// The most a text of `size` bytes takes as a string literal: every byte escaped as
// \u00XX (an invalid byte's U+FFFD takes three), and the quotes.
std::size_t literal_room(std::size_t size) { return 6 * size + 2; }

// Writes `text` as a string literal at `at`, which has literal_room(text.size()) bytes,
// and returns the end. Invalid UTF-8 is written as its lossy form. Plain ASCII goes
// eight bytes at a time, stored before it is looked at: a block's bytes past its first
// special byte are written over later, and never lie past the literal's end, as each of
// them still makes at least one byte. The UTF-8 check is made once, from the first byte
// of 0x80 or above, as the bytes before it are ASCII.
char* put_string(char* const begin, std::string_view text, bool known_valid = false) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  char* at = begin;
  *at++ = '"';
  std::size_t i = 0;
  while (i < size) {
    bool special = false;
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      std::memcpy(at, &word, 8);
      if (const std::uint64_t marks = special_bytes(word); marks != 0) {
        const auto plain = static_cast<std::size_t>(std::countr_zero(marks) / 8);
        i += plain;
        at += plain;
        special = true;
        break;
      }
      i += 8;
      at += 8;
    }
    if (!special) {
      while (i < size && is_plain_byte(static_cast<unsigned char>(data[i]))) *at++ = data[i++];
      if (i == size) break;
    }
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x80) {
      if (!known_valid) {
        if (!is_valid_utf8(text.substr(i))) return put_string(begin, utf8_lossy(text), true);
        known_valid = true;
      }
      *at++ = static_cast<char>(c);
    } else {
      at = put_escape(at, c);
    }
    ++i;
  }
  *at++ = '"';
  return at;
}

}  // namespace

std::string format_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  if (value == 0) return out + "0.0";
  // Shortest round-trip digits, then laid out like the usual shortest-float printers:
  // plain notation for moderate exponents, scientific beyond.
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;   // digits before the decimal point
  const int k = kk - length;  // value = digits * 10^k
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    char exponent[8];
    out.append(exponent, std::to_chars(exponent, exponent + sizeof exponent, kk - 1).ptr);
  }
  return out;
}

std::string quote(std::string_view text) {
  std::string out(literal_room(text.size()), '\0');
  out.resize(static_cast<std::size_t>(put_string(out.data(), text) - out.data()));
  return out;
}

char* TextWriter::room(std::size_t n) {
  if (out_.size() - used_ < n) out_.resize(std::max({out_.size() * 2, used_ + n, kFirstRoom}));
  return out_.data() + used_;
}

void TextWriter::put(std::string_view bytes) {
  std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TextWriter::new_line() {
  char* at = room(1 + first_.size() * 2);
  *at++ = '\n';
  std::memset(at, ' ', first_.size() * 2);
  used_ += 1 + first_.size() * 2;
}

void TextWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (first_.back() == 0) put(",");
  first_.back() = 0;
  if (pretty_) new_line();
}

void TextWriter::open(char bracket) {
  before_value();
  put(std::string_view(&bracket, 1));
  first_.push_back(1);
}

void TextWriter::close(char bracket) {
  const bool empty = first_.back() != 0;
  first_.pop_back();
  if (pretty_ && !empty) new_line();
  put(std::string_view(&bracket, 1));
}

void TextWriter::null() {
  before_value();
  put("null");
}

void TextWriter::boolean(bool value) {
  before_value();
  put(value ? "true" : "false");
}

void TextWriter::integer(std::int64_t value) {
  before_value();
  char* at = room(24);
  used_ += static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at);
}

void TextWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  char* at = room(24);
  used_ += static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at);
}

void TextWriter::number(double value) {
  before_value();
  if (!std::isfinite(value)) {
    put("null");
    return;
  }
  put(format_number(value));
}

void TextWriter::string(std::string_view value) {
  before_value();
  char* at = room(literal_room(value.size()));
  used_ += static_cast<std::size_t>(put_string(at, value) - at);
}

void TextWriter::begin_array() { open('['); }
void TextWriter::end_array() { close(']'); }
void TextWriter::begin_object() { open('{'); }
void TextWriter::end_object() { close('}'); }

void TextWriter::key(std::string_view name) {
  before_value();
  char* at = room(literal_room(name.size()) + 2);
  at = put_string(at, name);
  *at++ = ':';
  if (pretty_) *at++ = ' ';
  used_ = static_cast<std::size_t>(at - out_.data());
  after_key_ = true;
}

char* TextBuffer::room(std::size_t n) {
  if (capacity_ - used_ < n) reserve(std::max({capacity_ * 2, used_ + n, std::size_t{256}}));
  return data_.get() + used_;
}

void TextBuffer::reserve(std::size_t bytes) {
  if (capacity_ >= bytes) return;
  auto grown = std::make_unique_for_overwrite<char[]>(bytes);
  if (used_ != 0) std::memcpy(grown.get(), data_.get(), used_);
  data_ = std::move(grown);
  capacity_ = bytes;
}

void TextBuffer::put(std::string_view bytes) {
  std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TextBuffer::put_quoted(std::string_view text) {
  char* at = room(literal_room(text.size()));
  used_ += static_cast<std::size_t>(put_string(at, text) - at);
}

void TextBuffer::put_unsigned(std::uint64_t value) {
  char* at = room(24);
  used_ += static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at);
}

std::string_view TextWriter::text() const { return {out_.data(), used_}; }

std::string TextWriter::take() {
  out_.resize(used_);
  used_ = 0;
  return std::move(out_);
}

void TextWriter::value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      null();
      break;
    case Json::value_t::boolean:
      boolean(v.get<bool>());
      break;
    case Json::value_t::number_integer:
      integer(v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      unsigned_integer(v.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      number(v.get<double>());
      break;
    case Json::value_t::string:
      string(v.get_ref<const std::string&>());
      break;
    case Json::value_t::array:
      begin_array();
      for (const Json& item : v.get_ref<const Json::array_t&>()) value(item);
      end_array();
      break;
    case Json::value_t::object:
      begin_object();
      for (const auto& member : v.get_ref<const Json::object_t&>()) {
        key(member.first);
        value(member.second);
      }
      end_object();
      break;
    case Json::value_t::binary: {
      // Never produced by the reader; written the way the library itself shows it.
      begin_array();
      for (std::uint8_t byte : v.get_binary()) unsigned_integer(byte);
      end_array();
      break;
    }
  }
}

std::string dump(const Json& value) {
  TextWriter w(false);
  w.value(value);
  return w.take();
}

std::string dump_pretty(const Json& value) {
  TextWriter w(true);
  w.value(value);
  return w.take();
}

}  // namespace corvantix::wire
