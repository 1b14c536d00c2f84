/*
 * Pins down the exact text the JSON writer produces: number forms, string escapes, replacement of
 * invalid UTF-8, and compact and indented layout. Some tests format single values, others dump a
 * tree or drive a TextWriter through its begin, value and end calls. Strings are also compared
 * with a plain byte-at-a-time reference over many awkward texts, which guards the faster
 * block-wise path.
 */
#include "wire/writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/text.h"
#include "wire/json.h"

namespace wire = corvantix::wire;

namespace {

TEST(WireWriter, NumbersInTheirShortestForm) {
  struct Case {
    double value;
    std::string text;
  };
  // Whole values keep a .0. The plain form reaches up to 1e15 and down to 0.00001 in these rows;
  // 1e16 and 1e-6 already take an exponent.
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
    // The comparison below treats -0.0 and 0.0 as equal, so only the text check tells their signs
    // apart.
    std::from_chars(c.text.data(), c.text.data() + c.text.size(), back);
    EXPECT_EQ(back, c.value) << c.text;
  }
}

// The two long integers are the u64 maximum and the i64 minimum; they must come out digit for
// digit, not as rounded doubles.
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
  // Empty containers stay on one line, and the bare number checked afterwards gets neither indent
  // nor line break.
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
  // The row of control bytes gives its length because the first is a zero byte, which would end a
  // plain literal. The slash, 0x7F and multi-byte characters pass through unescaped.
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
  // The literal is split because a hex escape takes in every hex digit after it, and b is one.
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

// JSON has no spelling for NaN or infinity; null keeps the other elements at their places. The
// calls pass no commas, as the writer adds them.
TEST(WireWriter, NonFiniteNumbersAreWrittenAsNull) {
  wire::TextWriter w;
  w.begin_array();
  w.number(std::nan(""));
  w.number(std::numeric_limits<double>::infinity());
  w.number(2.0);
  w.end_array();
  EXPECT_EQ(w.text(), "[null,null,2.0]");
}

// The writer's string rule as it was first written, one byte at a time: check the
// whole text, take its lossy form when it is not UTF-8, escape '"', '\\' and controls.
std::string reference_literal(std::string_view text) {
  const std::string valid =
      corvantix::is_valid_utf8(text) ? std::string(text) : corvantix::utf8_lossy(text);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : valid) {
    // Where char is signed, a byte from 0x80 up would be negative and would count as a control
    // below 0x20.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          // The high and low halves of the byte each pick a digit: 0x1F gives 1 and f.
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  return out + "\"";
}

// Texts that land the bytes the fast path stops at on every place of its eight-byte
// blocks and past their ends.
std::vector<std::string> tricky_texts() {
  // Beside characters that need escapes, these hold valid sequences of two to four bytes and
  // broken ones: truncated, overlong, surrogate, above U+10FFFF and a lone continuation byte.
  // U+FFFD itself is valid and must pass unchanged.
  const std::vector<std::string> specials = {
      "\"",
      "\\",
      std::string(1, '\0'),
      "\x01",
      "\x1f",
      "\b",
      "\t",
      "\n",
      "\f",
      "\r",
      "\x7f",
      " ",
      "\xC3\xA9",
      "\xE2\x82\xAC",
      "\xF0\x9F\x98\x80",
      "\xFF",
      "\xC3",
      "\xC0\xAF",
      "\xE0\x80\xAF",
      "\xED\xA0\x80",
      "\xED\xBF\xBF",
      "\xF4\x90\x80\x80",
      "\xF0\x9F\x98",
      "\x80",
      "\xEF\xBF\xBD",
  };
  std::vector<std::string> texts = {"", "a", "C:\\bench\\tree\\t0\\s1\\f12.tmp",
                                    "caf\xC3\xA9 \\ \"x\" \xFF tail of twenty bytes"};
  for (const std::string& special : specials) {
    // With 17 filler bytes around it, a one-byte special visits every index of an 18-byte text:
    // two full blocks and two bytes more.
    for (std::size_t place = 0; place <= 17; ++place) {
      texts.push_back(std::string(place, 'a') + special + std::string(17 - place, 'b'));
    }
    // These add specials back to back, one after five full blocks, and one between a multi-byte
    // character and a closing backslash.
    texts.push_back(special + special + special);
    texts.push_back(std::string(40, 'x') + special);
    texts.push_back("\xC3\xA9" + std::string(20, 'y') + special + "\\");
  }
  return texts;
}

TEST(WireWriter, StringsMatchTheByteAtATimeRuleOnTrickyTexts) {
  for (const std::string& text : tricky_texts()) {
    const std::string expected = reference_literal(text);
    EXPECT_EQ(wire::quote(text), expected) << corvantix::utf8_lossy(text);
    wire::TextWriter w;
    w.begin_object();
    // The same text goes in as key and as value, since both must follow one string rule.
    w.key(text);
    w.string(text);
    w.end_object();
    EXPECT_EQ(w.text(), "{" + expected + ":" + expected + "}");
  }
}

TEST(WireWriter, LongDocumentsGrowTheirRoomWithoutLosingBytes) {
  std::vector<std::string> texts = tricky_texts();
  // Forty rounds over 529 texts write 21160 strings, so a byte lost while the room grows would
  // break the comparison.
  wire::TextWriter w(true);
  std::string expected = "[";
  w.begin_array();
  for (int round = 0; round < 40; ++round) {
    for (const std::string& text : texts) {
      w.string(text);
      // expected has length 1 only while it holds just the opening bracket, so the first element
      // gets no comma.
      expected += (expected.size() == 1 ? "\n  " : ",\n  ") + reference_literal(text);
    }
    w.unsigned_integer(std::numeric_limits<std::uint64_t>::max());
    w.integer(std::numeric_limits<std::int64_t>::min());
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    expected += ",\n  18446744073709551615,\n  -9223372036854775808,\n  {},\n  []";
  }
  w.end_array();
  expected += "\n]";
  // Reading through text() comes first and must leave the result whole for take().
  EXPECT_EQ(w.text(), expected);
  EXPECT_EQ(w.take(), expected);
}

}  // namespace
