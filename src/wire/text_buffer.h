#pragma once
// A long JSON text written piece by piece into a string's own room, for encoders of one
// record kind that write their keys as fixed texts. The pieces follow TextWriter's rules,
// so such an encoder can give exactly the bytes of the generic one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvantix::wire {

class TextBuffer {
 public:
  // Bytes as they are.
  void put(std::string_view bytes);
  // A string literal, quotes included, as TextWriter writes it (invalid UTF-8 as U+FFFD).
  void put_quoted(std::string_view text);
  void put_unsigned(std::uint64_t value);

  // Room for `bytes` in all, taken at once, so that a text of about that size is never
  // copied to grow. The room is not cleared first: a reply of megabytes would pay for
  // writing it twice.
  void reserve(std::size_t bytes);

  std::size_t size() const { return used_; }
  std::string_view text() const { return {data_.get(), used_}; }

 private:
  char* room(std::size_t n);

  std::unique_ptr<char[]> data_;  // the text is its first used_ bytes
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

}  // namespace corvantix::wire
