#pragma once
// The invariant of a record read from outside: what decodes encodes to a text that
// decodes to the same encoding, and has an indented form.
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "wire/record.h"

namespace corvantix::fuzzing {

template <class T>
void record_round_trip(std::string_view text) {
  auto decoded = wire::decode_text<T>(text);
  if (!decoded) return;
  const std::string first = wire::encode(*decoded);
  auto again = wire::decode_text<T>(first);
  if (!again) fail("an encoded record does not decode", first, again.error());
  const std::string second = wire::encode(*again);
  if (second != first) fail("a record changes on its way through the text", first, second);
  if (wire::encode_pretty(*again).empty()) fail("empty pretty text", first);
}

}  // namespace corvantix::fuzzing
