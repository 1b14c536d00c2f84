/*
 * Two small readers live here: one turns the script's JSON into stream entries, the other picks
 * values out of the "key=value" lines of a zone text. The JSON side is strict and reports failures
 * as messages held by the pull reader, which the outer functions turn into errors. The zone side
 * reports nothing but an absent value. Names are matched after trimming, and numbers are
 * range-checked before they are converted to signed 64 bits.
 */
#include "forensics/ads_streams.h"

#include <limits>

#include "core/text.h"
#include "forensics/json_pull.h"

namespace corvantix::forensics {

// Windows PowerShell 5.1 reads a list file without byte-order mark in the ANSI code
// page and writes redirected output in the OEM code page: both are set to UTF-8 here so
// that paths with any letter survive the trip.
const std::string_view kAdsScript = ads_streams_script();

namespace {

// These words go into the "invalid type" messages, where an array is called a sequence and an
// object a map.
std::string_view json_kind_name(JsonPull::Kind kind) {
  switch (kind) {
    case JsonPull::Kind::null:
      return "null";
    case JsonPull::Kind::boolean:
      return "boolean";
    case JsonPull::Kind::number:
      return "number";
    case JsonPull::Kind::string:
      return "string";
    case JsonPull::Kind::array:
      return "sequence";
    case JsonPull::Kind::object:
      return "map";
    case JsonPull::Kind::invalid:
      return "invalid";
  }
  return "invalid";
}

// On false the reason is held by the reader, so callers take it from in.error(), and the entry may
// be partly filled.
bool read_stream_entry(JsonPull& in, StreamEntry& out) {
  const JsonPull::Kind kind = in.peek();
  // Checked first so that the reader's own syntax message is kept rather than replaced by a type
  // message.
  if (in.failed()) return false;
  if (kind != JsonPull::Kind::object) {
    return in.fail("invalid type: " + std::string(json_kind_name(kind)) +
                   ", expected struct StreamEntry");
  }
  if (!in.begin_object()) return false;
  bool have_name = false, have_stream = false, have_length = false;
  std::string key;
  while (in.next_key(key)) {
    auto text_member = [&](bool& seen, std::string& target) {
      // A repeated key is refused before its value is looked at, so it is reported as a duplicate
      // even when the value has the wrong type.
      if (seen) return in.fail("duplicate field `" + key + "`");
      seen = true;
      if (in.peek() != JsonPull::Kind::string) {
        if (in.failed()) return false;
        return in.fail("invalid type: " + std::string(json_kind_name(in.peek())) +
                       ", expected a string");
      }
      return in.read_string(target);
    };
    if (key == "FileName") {
      if (!text_member(have_name, out.file_name)) return false;
    } else if (key == "Stream") {
      if (!text_member(have_stream, out.stream)) return false;
    } else if (key == "Length") {
      if (have_length) return in.fail("duplicate field `Length`");
      have_length = true;
      const JsonPull::Kind k = in.peek();
      if (in.failed()) return false;
      if (k != JsonPull::Kind::number) {
        return in.fail("invalid type: " + std::string(json_kind_name(k)) + ", expected i64");
      }
      JsonPull::Number n;
      if (!in.read_number(n)) return false;
      if (!n.is_integer) return in.fail("invalid type: floating point, expected i64");
      // A negative number may have a magnitude one larger: 9223372036854775808 is accepted with a
      // minus sign and refused without one.
      const std::uint64_t limit =
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) +
          (n.negative ? 1 : 0);
      if (n.magnitude > limit) return in.fail("invalid value: integer out of range, expected i64");
      // The subtraction is done unsigned, where wrapping is defined, so the lowest 64-bit value
      // converts without signed overflow.
      out.length = n.negative ? static_cast<std::int64_t>(0 - n.magnitude)
                              : static_cast<std::int64_t>(n.magnitude);
    } else if (!in.skip_value()) {
      return false;
    }
  }
  // The loop ends both at the closing brace and on a syntax error; without this test broken JSON
  // would be reported as a missing field.
  if (in.failed()) return false;
  if (!have_name) return in.fail("missing field `FileName`");
  if (!have_stream) return in.fail("missing field `Stream`");
  return true;
}

// Lines split at line feeds, one carriage return before each dropped, each trimmed.
std::vector<std::string> zone_lines(std::string_view content) {
  std::vector<std::string> out;
  for (std::string line : split_collect(content, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Trimming here lets the callers match a key at the start of a line even when the line is
    // indented.
    out.push_back(trim_unicode(line));
  }
  return out;
}

}  // namespace

Result<StreamEntry> deserialize_stream_entry(std::string_view json) {
  JsonPull in(json);
  StreamEntry entry;
  if (!read_stream_entry(in, entry) || !in.finish()) return make_error(in.error());
  return entry;
}

// The whole text is read again as one object when the array attempt fails, and entries gathered
// until then are dropped. An array with one bad element therefore fails as a whole, with "invalid
// type: sequence, expected struct StreamEntry" after the prefix.
Result<std::vector<StreamEntry>> parse_stream_listing(std::string_view output) {
  // Console output set to UTF-8 may begin with its byte-order mark.
  if (output.starts_with("\xef\xbb\xbf")) output.remove_prefix(3);
  const std::string text = trim_unicode(output);
  std::vector<StreamEntry> entries;
  if (text.empty()) return entries;
  {
    JsonPull in(text);
    bool ok = in.peek() == JsonPull::Kind::array && in.begin_array();
    while (ok && in.next_element()) {
      StreamEntry e;
      ok = read_stream_entry(in, e);
      if (ok) entries.push_back(std::move(e));
    }
    if (ok && !in.failed() && in.finish()) return entries;
  }
  auto one = deserialize_stream_entry(text);
  if (!one) return make_error("parse json: " + one.error());
  return std::vector<StreamEntry>{std::move(*one)};
}

// The whole text must match, so a named stream such as ":a:$DATA" is not taken for the main one.
bool is_main_data_stream(std::string_view stream) {
  const std::string s = trim_unicode(stream);
  return (s.size() == 7 && eq_ignore_ascii_case(s, "::$DATA")) ||
         (s.size() == 6 && eq_ignore_ascii_case(s, ":$DATA"));
}

bool is_zone_identifier_stream(std::string_view stream) {
  const std::string s = trim_unicode(stream);
  return (s.size() == 16 && eq_ignore_ascii_case(s, ":Zone.Identifier")) ||
         (s.size() == 15 && eq_ignore_ascii_case(s, "Zone.Identifier"));
}

std::optional<std::int64_t> parse_zone_id(std::string_view content) {
  for (const std::string& line : zone_lines(content)) {
    if (!line.starts_with("ZoneId=")) continue;
    const std::string rest = trim_unicode(std::string_view(line).substr(7));
    std::string_view digits = rest;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    // Reached by "ZoneId=" as well as by a lone sign.
    if (digits.empty()) return std::nullopt;
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      const auto d = static_cast<std::uint64_t>(c - '0');
      // Tests before multiplying, so the magnitude cannot wrap. For a positive number at
      // 922337203685477580, a next digit 7 gives the bound 922337203685477580 and passes, while 8
      // gives 922337203685477579 and is refused.
      if (magnitude > (limit - d) / 10) return std::nullopt;
      magnitude = magnitude * 10 + d;
    }
    const std::int64_t value =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return value;
  }
  return std::nullopt;
}

// The key is compared case-sensitively, and an empty value does not end the search: "HostUrl="
// followed by "HostUrl=a" gives "a". Further equals signs stay in the value.
std::optional<std::string> find_zone_value(std::string_view content, std::string_view key) {
  const std::string prefix = std::string(key) + "=";
  for (const std::string& line : zone_lines(content)) {
    if (!line.starts_with(prefix)) continue;
    std::string rest = trim_unicode(std::string_view(line).substr(prefix.size()));
    if (!rest.empty()) return rest;
  }
  return std::nullopt;
}

}  // namespace corvantix::forensics
