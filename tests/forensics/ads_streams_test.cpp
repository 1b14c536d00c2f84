// What the alternate-data-stream scanner reads from outside: the script's JSON output
// in each shape PowerShell prints, a StreamEntry's strict reading, the stream-name tests
// and the Zone.Identifier texts, and the script itself byte for byte.
#include "forensics/ads_streams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantix::forensics {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixes in literal tables what the scanner makes of text it does not control, so that a change in
// reading shows as a failing row. The script prints streams as JSON, and parse_stream_listing
// turns that output into entries or an error text. The name tests and the zone functions work on a
// stream's name and on the text of a zone stream. The tests share no state and can run in any
// order.
TEST(AdsStreams, ScriptOutputShapes) {
  struct Case {
    std::string output;
    std::vector<StreamEntry> entries;  // when read
    std::string error_part;            // when refused
  };
  // Blank output means no streams and is no error. One stream arrives as a bare object, several as
  // an array, and a leading byte order mark is passed over. An unknown key such as X is ignored
  // and a missing Length reads as 0, but a Length that is present must be an integer within 64
  // signed bits. The lowest value is written as -9223372036854775807 - 1 because
  // 9223372036854775808 does not fit the signed type.
  const std::vector<Case> cases = {
      {"", {}, ""},
      {" \r\n\t", {}, ""},
      {R"({"FileName":"C:\\d\\a.exe","Stream":"Zone.Identifier","Length":26})",
       {{"C:\\d\\a.exe", "Zone.Identifier", 26}},
       ""},
      {"\xef\xbb\xbf"
       R"([{"Length":1,"Stream":"s","FileName":"f","X":[1,{"y":2}]},)"
       R"({"FileName":"g","Stream":"t"}])"
       "\r\n",
       {{"f", "s", 1}, {"g", "t", 0}},
       ""},
      {R"({"FileName":"f","Stream":"s","Length":9223372036854775807})",
       {{"f", "s", 9223372036854775807}},
       ""},
      {R"({"FileName":"f","Stream":"s","Length":-9223372036854775808})",
       {{"f", "s", -9223372036854775807 - 1}},
       ""},
      {R"({"FileName":"f","Stream":"s","Length":9223372036854775808})",
       {},
       "parse json: invalid value: integer out of range"},
      {R"({"FileName":"f","Stream":"s","Length":1.0})", {}, "parse json: invalid type: floating"},
      {R"({"FileName":"f","Stream":"s","Length":1e3})", {}, "parse json: invalid type: floating"},
      {R"({"FileName":"f","Stream":"s","Length":"26"})", {}, "parse json: invalid type: string"},
      {R"({"FileName":"f","Stream":"s","Length":null})", {}, "parse json: invalid type: null"},
      {R"({"FileName":"f","Length":1})", {}, "parse json: missing field `Stream`"},
      {R"({"FileName":"f","Stream":"s","Stream":"t"})", {}, "parse json: duplicate field `Stream`"},
      {R"({"FileName":"f","Stream":"s"} x)", {}, "parse json: "},
      {"garbage", {}, "parse json: "},
      {"[1]", {}, "parse json: invalid type"},
  };
  for (const Case& c : cases) {
    auto got = parse_stream_listing(c.output);
    if (c.error_part.empty()) {
      ASSERT_TRUE(got) << c.output << ": " << got.error();
      EXPECT_EQ(*got, c.entries) << c.output;
    } else {
      ASSERT_FALSE(got) << c.output;
      EXPECT_THAT(got.error(), ::testing::StartsWith("parse json: ")) << c.output;
      // The prefix "parse json: " is 12 characters long, so substr(12) leaves the specific part.
      // For a row that holds just the prefix this is an empty string, which matches any text. A
      // shorter error_part would make substr throw.
      EXPECT_THAT(got.error(), HasSubstr(c.error_part.substr(12))) << c.output;
    }
  }
}

TEST(AdsStreams, EntryNameInMessages) {
  auto got = deserialize_stream_entry("[\"f\"]");
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error(), HasSubstr("struct StreamEntry"));
}

TEST(AdsStreams, StreamNames) {
  EXPECT_TRUE(is_main_data_stream(":$data"));
  // Outer white space and letter case do not matter, but the leading colon does: without it
  // "$DATA" is an ordinary name.
  EXPECT_TRUE(is_main_data_stream(" ::$DATA\n"));
  EXPECT_FALSE(is_main_data_stream("$DATA"));
  EXPECT_TRUE(is_zone_identifier_stream("ZONE.IDENTIFIER"));
  EXPECT_TRUE(is_zone_identifier_stream(":Zone.Identifier"));
  EXPECT_FALSE(is_zone_identifier_stream("Zone.Identifier2"));
  // One leading colon is accepted and a second one is not.
  EXPECT_FALSE(is_zone_identifier_stream("::Zone.Identifier"));
}

TEST(AdsStreams, ZoneTexts) {
  const std::string windows =
      "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://r.example/page\r\n"
      "HostUrl=https://h.example/file.exe?a=b\r\n";
  EXPECT_EQ(parse_zone_id(windows), 3);
  EXPECT_EQ(find_zone_value(windows, "HostUrl"), "https://h.example/file.exe?a=b");
  EXPECT_EQ(find_zone_value(windows, "ReferrerUrl"), "https://r.example/page");
  // The first ZoneId line decides even when its value is no number, so the valid 3 after it is not
  // used.
  EXPECT_EQ(parse_zone_id("ZoneId=abc\nZoneId=3\n"), std::nullopt);
  // The key is matched by case, so "zoneid=3" is passed over; blanks around the key and the value
  // are dropped, which leaves -2.
  EXPECT_EQ(parse_zone_id("zoneid=3\n  ZoneId= -2 \n"), -2);
  EXPECT_EQ(parse_zone_id("ZoneId=+4"), 4);
  EXPECT_EQ(parse_zone_id("ZoneId=9223372036854775808"), std::nullopt);
  EXPECT_EQ(parse_zone_id("ZoneId=--1"), std::nullopt);
  EXPECT_EQ(parse_zone_id("[ZoneTransfer]"), std::nullopt);
  // Unlike parse_zone_id, this lookup goes on past lines whose value is empty or blank.
  EXPECT_EQ(find_zone_value("HostUrl=\nHostUrl=  \nHostUrl=https://x/\n", "HostUrl"), "https://x/");
  EXPECT_EQ(find_zone_value("HostUrl=", "HostUrl"), std::nullopt);
}

TEST(AdsStreams, ScriptBytes) {
  EXPECT_EQ(kAdsScript,
            "param([string]$ListFile)\n"
            "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8\n"
            "$ErrorActionPreference = 'SilentlyContinue'\n"
            "$paths = Get-Content -LiteralPath $ListFile -Encoding UTF8 -ReadCount 0\n"
            "$out = New-Object System.Collections.Generic.List[object]\n"
            "foreach ($p in $paths) {\n"
            "  if ([string]::IsNullOrWhiteSpace($p)) { continue }\n"
            "  try { $streams = Get-Item -LiteralPath $p -Stream * 2>$null } catch { continue }\n"
            "  foreach ($s in $streams) {\n"
            "    if ($s.Stream -eq ':$DATA') { continue }\n"
            "    $out.Add([pscustomobject]@{ FileName = $s.FileName; Stream = $s.Stream; "
            "Length = [int64]$s.Length })\n"
            "  }\n"
            "}\n"
            "$out | ConvertTo-Json -Compress -Depth 3\n");
  // Without the cast a signed char would hold a byte above 0x7f as a negative number, which would
  // pass the < 0x80 test.
  for (char c : kAdsScript) {
    EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80 && c != '\r');
  }
}

}  // namespace
}  // namespace corvantix::forensics
