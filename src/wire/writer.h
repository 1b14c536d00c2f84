#pragma once
// JSON text output. Compact form has no white space at all; pretty form indents by two
// spaces. Neither ever fails: invalid UTF-8 inside texts is written as U+FFFD, and
// numbers that JSON cannot hold (NaN, infinities) are written as null.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wire/json_fwd.h"

namespace corvantix::wire {

// Receives one JSON value as a stream of events; the encoders of records write into
// one, so a record can become text or a value tree without a detour.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void null() = 0;
  virtual void boolean(bool value) = 0;
  virtual void integer(std::int64_t value) = 0;
  virtual void unsigned_integer(std::uint64_t value) = 0;
  virtual void number(double value) = 0;
  virtual void string(std::string_view value) = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void begin_object() = 0;
  // Inside an object, before each member's value.
  virtual void key(std::string_view name) = 0;
  virtual void end_object() = 0;
  // A whole value at once (raw values carried through unchanged).
  virtual void value(const Json& value) = 0;
};

class TextWriter final : public Sink {
 public:
  explicit TextWriter(bool pretty = false) : pretty_(pretty) {}

  void null() override;
  void boolean(bool value) override;
  void integer(std::int64_t value) override;
  void unsigned_integer(std::uint64_t value) override;
  void number(double value) override;
  void string(std::string_view value) override;
  void begin_array() override;
  void end_array() override;
  void begin_object() override;
  void key(std::string_view name) override;
  void end_object() override;
  void value(const Json& value) override;

  std::string_view text() const;
  std::string take();

 private:
  static constexpr std::size_t kFirstRoom = 256;

  // At least `n` writable bytes past the text; used_ moves once they are written.
  char* room(std::size_t n);
  void put(std::string_view bytes);
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void new_line();

  // Written into its own room: the text is out_'s first used_ bytes.
  std::string out_;
  std::size_t used_ = 0;
  std::vector<unsigned char> first_;  // one per open container: nothing written in it yet
  bool pretty_;
  bool after_key_ = false;
};

std::string dump(const Json& value);
std::string dump_pretty(const Json& value);

// A JSON string literal, quotes included.
std::string quote(std::string_view text);

// The shortest text that reads back as exactly `value`, always with a fraction or an
// exponent: 1.0, 0.1, 1e20, 1.5e-7, 123.456.
std::string format_number(double value);

}  // namespace corvantix::wire
