#include "wire/writer.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/text.h"

namespace corvantix::wire {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_escaped(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

template <class Int>
void append_integer(std::string& out, Int value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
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
    append_integer(out, kk - 1);
  }
  return out;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  if (is_valid_utf8(text)) {
    append_escaped(out, text);
  } else {
    append_escaped(out, utf8_lossy(text));
  }
  return out;
}

void TextWriter::new_line() {
  out_.push_back('\n');
  out_.append(first_.size() * 2, ' ');
}

void TextWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) out_.push_back(',');
  first_.back() = false;
  if (pretty_) new_line();
}

void TextWriter::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  first_.push_back(true);
}

void TextWriter::close(char bracket) {
  bool empty = first_.back();
  first_.pop_back();
  if (pretty_ && !empty) new_line();
  out_.push_back(bracket);
}

void TextWriter::null() {
  before_value();
  out_ += "null";
}

void TextWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void TextWriter::integer(std::int64_t value) {
  before_value();
  append_integer(out_, value);
}

void TextWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  append_integer(out_, value);
}

void TextWriter::number(double value) {
  before_value();
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  out_ += format_number(value);
}

void TextWriter::string(std::string_view value) {
  before_value();
  if (is_valid_utf8(value)) {
    append_escaped(out_, value);
  } else {
    append_escaped(out_, utf8_lossy(value));
  }
}

void TextWriter::begin_array() { open('['); }
void TextWriter::end_array() { close(']'); }
void TextWriter::begin_object() { open('{'); }
void TextWriter::end_object() { close('}'); }

void TextWriter::key(std::string_view name) {
  before_value();
  if (is_valid_utf8(name)) {
    append_escaped(out_, name);
  } else {
    append_escaped(out_, utf8_lossy(name));
  }
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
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
