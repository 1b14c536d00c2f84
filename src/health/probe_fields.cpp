/*
 * Cuts a script's output line into pieces and turns single pieces into numbers, falling back to a
 * default instead of failing. A line goes through split_fields, then field_at, which answers none
 * for a piece that is missing, and then into one of the number readers. The pieces are views into
 * the caller's text, so that text must outlive them.
 */
#include "health/probe_fields.h"

#include <charconv>

namespace corvantix::health {

std::vector<std::string_view> split_fields(std::string_view text, std::string_view separator) {
  return split_fields(text, separator, std::numeric_limits<std::size_t>::max());
}

std::vector<std::string_view> split_fields(std::string_view text, std::string_view separator,
                                           std::size_t count) {
  std::vector<std::string_view> out;
  // Stops one short of `count` because the remainder is appended below: with 2, "3|a|b" gives "3"
  // and "a|b". Empty text still gives one empty piece, so the result is never empty.
  while (out.size() + 1 < count) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    out.push_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  out.push_back(text);
  return out;
}

Field field_at(const std::vector<std::string_view>& fields, std::size_t index) {
  if (index >= fields.size()) return std::nullopt;
  return fields[index];
}

std::optional<std::uint64_t> read_unsigned(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the value cannot pass the limit first: with max 255 and value
    // 25, digit 5 passes (250 / 10 = 25) and digit 6 fails (249 / 10 = 24).
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::int32_t signed_field(Field field, std::int32_t fallback) {
  if (!field) return fallback;
  std::string_view text = *field;
  const bool negative = text.starts_with('-');
  if (negative) {
    text.remove_prefix(1);
    // read_unsigned takes a plus itself, so "-+5" would otherwise read as -5.
    if (text.starts_with('+')) return fallback;
  }
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  auto magnitude = read_unsigned(text, negative ? kMax + 1 : kMax);
  if (!magnitude) return fallback;
  // Negated in 64 bits, since the magnitude 2147483648 does not fit 32 signed ones.
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(*magnitude))
                  : static_cast<std::int32_t>(*magnitude);
}

double decimal_field(Field field) {
  if (!field) return 0;
  std::string_view text = *field;
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // from_chars accepts no plus but does accept a minus, so "+-3" would otherwise read as -3.
    if (text.starts_with('-') || text.starts_with('+')) return 0;
  }
  if (text.empty()) return 0;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Leftover characters void the whole number: "12%" gives 0, not 12.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

std::string decimal_text(double value, int places) {
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace corvantix::health
