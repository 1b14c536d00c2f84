// The pull reader and the wire reader share their tokens: on every number, string and
// failure they agree, value and message alike.
#include "forensics/json_pull.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "wire/reader.h"

namespace corvantix::forensics {
namespace {

// The pull reader's reading of one value: its number as the wire reader would hold it,
// its string, or its failure.
std::string pulled(const std::string& text) {
  // Success needs both the read and finish(), so text left over after the value counts as a
  // failure; any failed step falls through to the error at the end.
  JsonPull pull(text);
  std::string out;
  if (pull.peek() == JsonPull::Kind::string) {
    std::string value;
    // Dumping through wire::Json gives the same quoting and escapes as parsed(), so the two
    // results can be compared as text.
    if (pull.read_string(value) && pull.finish()) return wire::Json(value).dump();
  } else {
    JsonPull::Number n;
    if (pull.read_number(n) && pull.finish()) {
      if (!n.is_integer) return wire::Json(n.value).dump();
      if (!n.negative) return wire::Json(n.magnitude).dump();
      // A magnitude of 2^63 does not fit a signed 64-bit integer, so it cannot be cast and then
      // negated; it maps straight to INT64_MIN. Smaller ones are negated, 5 becoming -5.
      return wire::Json(n.magnitude == std::uint64_t{1} << 63
                            ? INT64_MIN
                            : -static_cast<std::int64_t>(n.magnitude))
          .dump();
    }
  }
  return pull.error();
}

// Value and error both come back as text, so one table column can hold either.
std::string parsed(const std::string& text) {
  Result<wire::Json> value = wire::parse_json(text);
  return value ? value->dump() : value.error();
}

TEST(JsonPull, ReadsEachValueAsTheWireReaderDoes) {
  // 400 zeros pass the range of a double both ways: "0.", the zeros and a 1 is 1e-401, which reads
  // as zero, while 1, the zeros and e-10 is still 1e390, too large.
  const std::string zeros(400, '0');
  struct Case {
    const char* rule;
    std::string text;
    std::string want;
  } cases[] = {
      {"the largest unsigned integer", "18446744073709551615", "18446744073709551615"},
      {"past 64 bits reads as a float", "18446744073709551616", "1.8446744073709552e+19"},
      {"the lowest signed integer", "-9223372036854775808", "-9223372036854775808"},
      {"minus zero keeps its sign", "-0", "-0.0"},
      {"a fraction", "0.25", "0.25"},
      {"an exponent too small reads as zero", "1e-400", "0.0"},
      {"a fraction too small reads as zero", "0." + zeros + "1", "0.0"},
      {"an exponent too large", "1e400", "number out of range at line 1 column 5"},
      {"a large number is not made small by a small negative exponent", "1" + zeros + "e-10",
       "number out of range at line 1 column 405"},
      {"a leading zero", "01", "invalid number at line 1 column 2"},
      {"a bare fraction point", "1.", "EOF while parsing a value at line 1 column 2"},
      {"an escaped surrogate pair", R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {"a lone trailing surrogate", R"("\ude00")",
       "lone leading surrogate in hex escape at line 1 column 7"},
      {"a control character", "\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"bytes that are not UTF-8", "\"\xC3\x28\"", "invalid unicode code point at line 1 column 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    // Both readers are held to the written result rather than to each other, so a mistake they
    // share fails too.
    EXPECT_EQ(parsed(c.text), c.want);
    EXPECT_EQ(pulled(c.text), c.want);
  }
}

}  // namespace
}  // namespace corvantix::forensics
