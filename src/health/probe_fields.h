#pragma once
// How the probes read the line a script printed: fields split at a separator, numbers
// read strictly (a field that does not read takes its default), numbers written back.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantix::health {

// A field that is not there is none.
using Field = std::optional<std::string_view>;

// The pieces between every `separator`, empty ones included.
std::vector<std::string_view> split_fields(std::string_view text, std::string_view separator);
// At most `count` pieces; the last keeps any further separators.
std::vector<std::string_view> split_fields(std::string_view text, std::string_view separator,
                                           std::size_t count);
// Field `index` (from 0) of `fields`, or none.
Field field_at(const std::vector<std::string_view>& fields, std::size_t index);

// An optional "+" and one or more ASCII digits whose value is at most `max`.
std::optional<std::uint64_t> read_unsigned(std::string_view text, std::uint64_t max);

template <class T>
T unsigned_field(Field field, T fallback = 0) {
  if (!field) return fallback;
  auto value = read_unsigned(*field, std::numeric_limits<T>::max());
  return value ? static_cast<T>(*value) : fallback;
}

// The same, a "-" allowed in place of the "+".
std::int32_t signed_field(Field field, std::int32_t fallback = 0);

// A decimal number ("12", "-3.5", "1e3"); anything else is 0.
double decimal_field(Field field);

// `value` in plain decimal with `places` decimals, rounded.
std::string decimal_text(double value, int places);

}  // namespace corvantix::health
