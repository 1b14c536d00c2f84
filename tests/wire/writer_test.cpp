#include "wire/writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "wire/json.h"

namespace wire = corvantix::wire;

namespace {

TEST(WireWriter, NumbersInTheirShortestForm) {
  struct Case {
    double value;
    std::string text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e20, "1e20"},
      {1.5e300, "1.5e300"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1.0 / 3.0, "0.3333333333333333"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wire::format_number(c.value), c.text);
    // Shortest also means exact: the text reads back as the same double.
    double back = 0;
    std::from_chars(c.text.data(), c.text.data() + c.text.size(), back);
    EXPECT_EQ(back, c.value) << c.text;
  }
}

TEST(WireWriter, CompactFormHasNoWhiteSpaceAndKeepsKeyOrder) {
  auto doc = wire::parse_json(R"({
    "z": [1, -2, 3.5, 18446744073709551615, -9223372036854775808],
    "a": {"nested": [], "empty": {}},
    "m": [true, false, null, "t"]
  })");
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(wire::dump(*doc), R"({"z":[1,-2,3.5,18446744073709551615,-9223372036854775808],)"
                              R"("a":{"nested":[],"empty":{}},"m":[true,false,null,"t"]})");
}

TEST(WireWriter, PrettyFormIndentsByTwoSpaces) {
  auto doc = wire::parse_json(R"({"a":1,"b":[true,{"c":null}],"d":{},"e":[]})");
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(wire::dump_pretty(*doc),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [\n"
            "    true,\n"
            "    {\n"
            "      \"c\": null\n"
            "    }\n"
            "  ],\n"
            "  \"d\": {},\n"
            "  \"e\": []\n"
            "}");
  EXPECT_EQ(wire::dump_pretty(wire::Json(5)), "5");
}

TEST(WireWriter, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string value;
    std::string text;
  };
  const Case cases[] = {
      {"\"\\", R"("\"\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"/\x7f", "\"/\x7f\""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) EXPECT_EQ(wire::quote(c.value), c.text);
}

TEST(WireWriter, InvalidUtf8BecomesReplacementCharacter) {
  const std::string bad =
      "a\xFF"
      "b\xC3";
  const std::string fixed =
      "\"a\xEF\xBF\xBD"
      "b\xEF\xBF\xBD\"";
  EXPECT_EQ(wire::quote(bad), fixed);

  // A value built in code can hold any bytes, in keys too; writing it still succeeds.
  wire::Json doc = wire::Json::object();
  doc[bad] = bad;
  EXPECT_EQ(wire::dump(doc), "{" + fixed + ":" + fixed + "}");
  EXPECT_EQ(wire::dump_pretty(doc), "{\n  " + fixed + ": " + fixed + "\n}");
}

TEST(WireWriter, NonFiniteNumbersAreWrittenAsNull) {
  wire::TextWriter w;
  w.begin_array();
  w.number(std::nan(""));
  w.number(std::numeric_limits<double>::infinity());
  w.number(2.0);
  w.end_array();
  EXPECT_EQ(w.text(), "[null,null,2.0]");
}

}  // namespace
