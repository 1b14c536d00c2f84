#pragma once
// The file shredder: overwrites one file in place, pass after pass (zeros, 0xFF bytes,
// pseudo-random bytes, again from the start), flushes each pass to the device, then
// deletes the file for good. Only a regular file with a single name is overwritten: a
// link, a reparse point or a file with several hard links is refused, since writing
// through it would destroy the data of another file or name.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/context.h"
#include "platform/file_overwrite.h"
#include "wire/record.h"

namespace corvantix::cleanup {

inline constexpr std::size_t kShredChunk = 1u << 20;

struct ShredResult {
  std::string path;
  bool ok = false;
  std::string message;
  std::uint64_t bytes = 0;  // the length found before overwriting

  bool operator==(const ShredResult&) const = default;
};

// Called after each completed pass with its number, counted from 1.
using ShredProgress = std::function<void(std::uint32_t pass)>;

// Failure messages: "file not found", "directories not supported (yet)", "symlinks and
// reparse points not supported", "files with several hard links not supported", "not a
// regular file", the system's text when the file cannot be opened, "write failed",
// "could not unlink after overwrite". Success: "Shredded (N pass)".
ShredResult shred_path(const platform::Context& ctx, const platform::FileOverwriter& overwriter,
                       std::string_view path, std::uint8_t passes, const ShredProgress& on_pass);

// The pseudo-random bytes of a random pass: xorshift64 per thread, seeded from the
// wall clock of `ctx` at first use and whenever the state is 0.
void fill_random_pass(const platform::Context& ctx, char* out, std::size_t size);

}  // namespace corvantix::cleanup

namespace corvantix::wire {

template <>
struct Record<cleanup::ShredResult> {
  static constexpr std::string_view name = "ShredResult";
  static constexpr auto fields = std::make_tuple(field("path", &cleanup::ShredResult::path),
                                                 field("ok", &cleanup::ShredResult::ok),
                                                 field("message", &cleanup::ShredResult::message),
                                                 field("bytes", &cleanup::ShredResult::bytes));
};

}  // namespace corvantix::wire
