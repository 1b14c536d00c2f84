#pragma once
// What the fuzz targets share: the input as text, split where a target reads two
// texts, and the way a broken invariant ends the run (libFuzzer keeps the input).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace corvantix::fuzzing {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

struct FirstLine {
  std::string_view line;
  std::string_view rest;  // after the line feed; empty when there is none
};

inline FirstLine split_first_line(std::string_view text) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), text.substr(end + 1)};
}

// A broken invariant: says which, with the texts involved, and aborts so that libFuzzer
// saves the input as a crash.
[[noreturn]] inline void fail(const char* what, std::string_view a = {}, std::string_view b = {}) {
  std::fprintf(stderr, "invariant broken: %s\n  [%.*s]\n  [%.*s]\n", what,
               static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

}  // namespace corvantix::fuzzing
