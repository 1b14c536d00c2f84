/*
 * Checks the JSON reader: the texts it refuses and the position it reports, the type each number
 * gets, string escapes, the nesting limit and repeated keys. Refusals are a parameterized suite,
 * with one test per BadText and the full message compared. The other tests parse accepted text and
 * inspect the value, or look at the error of a text built to cross a limit. The last one calls
 * position_of directly, the function that turns a byte offset into a line and column.
 */
#include "wire/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "wire/json.h"

namespace wire = corvantix::wire;

namespace {

struct BadText {
  std::string text;
  std::string message;
  // googletest finds this by argument lookup and prints the JSON text as the parameter, in place
  // of a dump of the object's bytes.
  friend void PrintTo(const BadText& c, std::ostream* os) { *os << c.text; }
};

class WireReaderRefuses : public ::testing::TestWithParam<BadText> {};

TEST_P(WireReaderRefuses, WithMessageAndPosition) {
  // Uses the default mode, in which a repeated key is an error; the argument tests ask for the
  // other one.
  auto parsed = wire::parse_json(GetParam().text);
  ASSERT_FALSE(parsed.ok()) << GetParam().text;
  EXPECT_EQ(parsed.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Wire, WireReaderRefuses,
    ::testing::Values(
        BadText{"", "EOF while parsing a value at line 1 column 0"},
        BadText{R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
        BadText{"{\n  \"a\": 1,\n  \"b\": {\"x\": 1, \"x\": 2}\n}",
                "duplicate field `x` at line 3 column 19"},
        BadText{"[1,]", "trailing comma at line 1 column 4"},
        BadText{R"({"a":1,})", "trailing comma at line 1 column 8"},
        BadText{R"({"a" 1})", "expected `:` at line 1 column 6"},
        BadText{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        BadText{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        BadText{"{1:2}", "key must be a string at line 1 column 2"},
        BadText{"[", "EOF while parsing a list at line 1 column 1"},
        BadText{"[1,2\n", "EOF while parsing a list at line 2 column 0"},
        BadText{R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        BadText{"\"abc", "EOF while parsing a string at line 1 column 4"},
        BadText{"tru", "EOF while parsing a value at line 1 column 3"},
        BadText{"trux", "expected ident at line 1 column 4"},
        BadText{"01", "invalid number at line 1 column 2"},
        BadText{"1.", "EOF while parsing a value at line 1 column 2"},
        BadText{"1.x", "invalid number at line 1 column 3"},
        BadText{"-", "EOF while parsing a value at line 1 column 1"},
        BadText{"1e400", "number out of range at line 1 column 5"},
        BadText{"1 2", "trailing characters at line 1 column 3"},
        BadText{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        BadText{R"("\x")", "invalid escape at line 1 column 3"},
        BadText{R"("\u12G4")", "invalid escape at line 1 column 6"},
        BadText{R"("\u12)", "EOF while parsing a string at line 1 column 5"},
        BadText{R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
        BadText{R"("\uD800")", "unexpected end of hex escape at line 1 column 8"},
        BadText{R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        BadText{"\"a\tb\"",
                "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                "column 3"},
        BadText{"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
        BadText{"[\"ok\", \"\xC3\"]", "invalid unicode code point at line 1 column 10"},
        BadText{"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
        BadText{"[1]\xFF", "trailing characters at line 1 column 4"}));

// A whole number without a sign is unsigned and one with a minus is signed, as long as it fits 64
// bits. One step past either end, as in 18446744073709551616, makes it a float instead of an
// error.
TEST(WireReader, IntegersKeepTheirSignAndWidthAndTheRestIsFloat) {
  struct Case {
    std::string text;
    wire::Json::value_t type;
  };
  const Case cases[] = {
      {"0", wire::Json::value_t::number_unsigned},
      {"18446744073709551615", wire::Json::value_t::number_unsigned},
      {"-1", wire::Json::value_t::number_integer},
      {"-9223372036854775808", wire::Json::value_t::number_integer},
      {"18446744073709551616", wire::Json::value_t::number_float},
      {"-9223372036854775809", wire::Json::value_t::number_float},
      {"-0", wire::Json::value_t::number_float},
      {"1e3", wire::Json::value_t::number_float},
      {"1.0", wire::Json::value_t::number_float},
      {"1e-400", wire::Json::value_t::number_float},
  };
  for (const Case& c : cases) {
    auto parsed = wire::parse_json(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->type(), c.type) << c.text;
  }
  EXPECT_EQ(wire::parse_json("18446744073709551615")->get<std::uint64_t>(), UINT64_MAX);
  EXPECT_EQ(wire::parse_json("-9223372036854775808")->get<std::int64_t>(), INT64_MIN);
  // This is why "-0" is read as a float: an integer could not keep the sign.
  EXPECT_TRUE(std::signbit(wire::parse_json("-0")->get<double>()));
  // Too small a number rounds to zero, whereas one too large, such as 1e400, is refused.
  EXPECT_EQ(wire::parse_json("1e-400")->get<double>(), 0.0);
  EXPECT_EQ(wire::parse_json("-12.5e-1")->get<double>(), -1.25);
}

TEST(WireReader, DecodesEveryEscape) {
  struct Case {
    std::string text;
    std::string value;
  };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
      {"\"caf\xC3\xA9 \xE2\x82\xAC\"", "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    auto parsed = wire::parse_json(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->get<std::string>(), c.value) << c.text;
  }
}

// `depth` arrays inside each other around `inner`.
std::string arrays(int depth, const std::string& inner = "") {
  // arrays(2, "1") gives "[[1]]". With nothing inside, the innermost array is empty and still
  // counts as a level.
  std::string text(static_cast<std::size_t>(depth), '[');
  text.append(inner);
  text.append(static_cast<std::size_t>(depth), ']');
  return text;
}

TEST(WireReader, NestingStopsAtTheLimit) {
  // The limit itself is already too deep, so the deepest text accepted has one level fewer.
  const int deepest = wire::kRecursionLimit - 1;
  EXPECT_TRUE(wire::parse_json(arrays(deepest)).ok());

  auto parsed = wire::parse_json(arrays(deepest + 1));
  ASSERT_FALSE(parsed.ok());
  // The error falls on the 128th opening bracket, before any closing bracket is read.
  EXPECT_EQ(parsed.error(), "recursion limit exceeded at line 1 column 128");

  // Closing a level gives it back: siblings may each go to the limit.
  std::string siblings = arrays(deepest - 1);
  siblings.append(",");
  siblings.append(arrays(deepest - 1));
  // The outer array adds one level to each sibling, which brings both to exactly the deepest
  // allowed. A count that was not lowered on closing would refuse the second.
  EXPECT_TRUE(wire::parse_json(arrays(1, siblings)).ok());

  // Objects count as levels the same way.
  std::string objects;
  for (int i = 0; i < deepest; ++i) objects.append("{\"a\":");
  objects.append("1");
  objects.append(static_cast<std::size_t>(deepest), '}');
  EXPECT_TRUE(wire::parse_json(objects).ok());
  // The objects alone are at the limit, so a single array around them goes over it: arrays and
  // objects share one count.
  EXPECT_FALSE(wire::parse_json(arrays(1, objects)).ok());
}

TEST(WireReader, KeepsKeyOrderAndFindsDuplicatesInLargeObjects) {
  auto parsed = wire::parse_json(R"( { "b" : 1 , "a" : [ true , null ] } )");
  ASSERT_TRUE(parsed.ok());
  // Key order is that of the text, b before a, and the white space is gone.
  EXPECT_EQ(wire::dump(*parsed), R"({"b":1,"a":[true,null]})");

  std::string big = "{";
  // Writes k0 to k39, each followed by a comma, so the text is left open for one more member: a
  // new key is accepted, a second k3 is not.
  for (int i = 0; i < 40; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  EXPECT_TRUE(wire::parse_json(big + "\"last\":0}").ok());
  auto dup = wire::parse_json(big + "\"k3\":0}");
  ASSERT_FALSE(dup.ok());
  // rfind with position 0 tests for a prefix, which leaves the column number out of the
  // comparison.
  EXPECT_EQ(dup.error().rfind("duplicate field `k3` at line 1 column ", 0), 0u) << dup.error();
}

TEST(WireReader, PositionsCountBytesOnTheCurrentLine) {
  const std::string text = "ab\ncd\xC3\xA9\nx";
  EXPECT_EQ(wire::position_of(text, 0).line, 1u);
  EXPECT_EQ(wire::position_of(text, 2).column, 2u);
  EXPECT_EQ(wire::position_of(text, 3).line, 2u);
  EXPECT_EQ(wire::position_of(text, 3).column, 0u);
  EXPECT_EQ(wire::position_of(text, 7).column, 4u);
  EXPECT_EQ(wire::position_of(text, 99).line, 3u);
  EXPECT_EQ(wire::position_of(text, 99).column, 1u);
}

}  // namespace
