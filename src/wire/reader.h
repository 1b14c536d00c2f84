#pragma once
// Strict JSON reader: exactly one value, nesting limited, integers kept apart from
// floating-point numbers so widths and signs can be checked. Failures read like
// "expected `:` at line 3 column 7". A repeated key is refused, unless the caller
// keeps repeats for the record declarations to judge (wire/record.h).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "wire/json_fwd.h"

namespace corvantix::wire {

// Arrays and objects may nest this deep minus one; the next level fails with
// "recursion limit exceeded".
inline constexpr int kRecursionLimit = 128;

// Non-negative integers that fit 64 bits become unsigned numbers, negative ones that
// fit become signed numbers, everything else ("-0", fractions, exponents, integers
// too large) becomes a floating-point number.
// A generic value has no declaration that could judge a repeated key, so the default
// refuses every repeat ("duplicate field `k`"). `keep` leaves each repeat in the
// object as a member of its own, in text order.
enum class RepeatedKeys : unsigned char { refuse, keep };
Result<Json> parse_json(std::string_view text, RepeatedKeys repeats = RepeatedKeys::refuse);

struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;
};

// Line (from 1) and column (bytes since the last line feed) of the place just before
// byte `offset`.
TextPosition position_of(std::string_view text, std::size_t offset);

// One step from a value into a child: a key of an object or an index of an array.
// For a key an object holds more than once, `index` counts the earlier members with
// that key (0 for the first).
struct PathStep {
  std::string key;
  std::size_t index = 0;
  bool is_index = false;
};

// Where a value that was read from `text` ends, following `path` from the top value;
// with `after_key` the place just after the last step's key instead. For texts that
// `parse_json` accepted (either way of treating repeats); used to give decoding failures their
// position.
TextPosition locate_in_text(std::string_view text, const std::vector<PathStep>& path,
                            bool after_key);

}  // namespace corvantix::wire
