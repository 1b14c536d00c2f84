// The page's JSON text: the exact written form, what the reader accepts and refuses
// (with the reader's message and position), paths that are not Unicode, and a seeded
// round trip of random pages.
#include "forensics/page_json.h"

#include <gtest/gtest.h>

#include <random>

namespace corvantix::forensics {
namespace {

// gtest's ASSERT macros work only in functions that return void, so a bad literal is reported with
// EXPECT and a default UtcTime is returned in place of reading a failed Result.
UtcTime t(const char* text) {
  Result<UtcTime> parsed = parse_forensic_time(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed ? *parsed : UtcTime();
}

// For pages that are expected to be writable. A failure is reported with the writer's error and
// then becomes an empty text, so the caller's comparison fails as well. A test that expects a
// refusal calls the writer directly.
std::string written(const Wire& page) {
  Result<std::string> text = write_forensic_page_json(page);
  EXPECT_TRUE(text.ok()) << (text ? "" : text.error());
  return text ? *text : "";
}

// A fragment without outer braces or commas, which the users add. It is 113 characters long, and
// columns expected further down count on that: "{" + stats + "}" ends at column 115.
constexpr const char* kEmptyStats =
    R"("stats":{"scannedSources":0,"emittedRecords":0,"skippedRecords":0,"truncated":false,"durationMs":0,"warnings":[]})";

// The comparison is on the whole text, so a change in key order or spacing fails here. An absent
// optional becomes null, while an empty map and an empty list keep their own forms, {} and [].
TEST(ForensicPageWriter, WritesEveryKeyInOrderWithNullForWhatIsAbsent) {
  Wire page;
  // The members are given by position. The fourth to sixth are the parent, the timeline time and
  // its kind, which become null; the seventh is the timestamps map, where the same {} is written
  // as an empty object.
  page.records.push_back(
      ArtifactRecord{"r1", "usb-history", "device", {}, {}, {}, {}, "Disk", {}, {}});
  EXPECT_EQ(written(page),
            std::string(
                R"({"records":[{"recordId":"r1","artifactId":"usb-history","recordKind":"device",)"
                R"("parentId":null,"timelineTs":null,"timelineTsKind":null,"timestamps":{},)"
                R"("primary":"Disk","secondary":null,"fields":[]}],)") +
                kEmptyStats + R"(,"nextCursor":null})");
}

TEST(ForensicPageWriter, WritesEachFieldTypeAndOnlyTheMandatoryEscapes) {
  Wire page;
  // The fractions show that digits come in groups of three: .25 is written .250, .000001 keeps six
  // digits and a whole second has no fraction. The timestamps are given as b, a and written as a,
  // b, so their order comes from the map and not from insertion.
  ArtifactRecord r{"id\"1",
                   "lnk-decoder",
                   "shortcut",
                   "parent",
                   t("2024-03-01T08:15:00.25Z"),
                   TimelineKind::last_run,
                   {{"b", t("2024-03-01T08:15:00Z")}, {"a", t("2024-03-01T08:15:00.000001Z")}},
                   "Ünïcode\\\n\x01/",
                   "second",
                   {}};
  // One field for each type word. Text, hash and url all carry plain characters, so the wrapper
  // types HashText and UrlText are what select the written "type"; a bare std::string is written
  // as "string".
  r.fields = {
      {"s", std::string("text"), Redaction::user_text},
      {"i", std::int64_t{-5}, Redaction::public_value},
      {"b", true, Redaction::public_value},
      {"t", t("2024-03-01T08:15:00Z"), Redaction::public_value},
      {"p", PathValue::from_text("C:\\Users\\ä"), Redaction::path},
      {"h", HashText{"abc"}, Redaction::secret_metadata},
      {"u", UrlText{"https://x/"}, Redaction::network_identifier},
  };
  page.records.push_back(r);
  // The counts differ from one another, so two swapped members would show up in the text.
  page.stats = {3, 1, 2, true, 9, {"w1", "w\t2"}};
  page.next_cursor = "next";
  EXPECT_EQ(
      written(page),
      R"({"records":[{"recordId":"id\"1","artifactId":"lnk-decoder","recordKind":"shortcut",)"
      R"("parentId":"parent","timelineTs":"2024-03-01T08:15:00.250Z","timelineTsKind":"last-run",)"
      R"("timestamps":{"a":"2024-03-01T08:15:00.000001Z","b":"2024-03-01T08:15:00Z"},)"
      R"("primary":"Ünïcode\\\n\u0001/","secondary":"second","fields":[)"
      R"({"key":"s","value":{"type":"string","value":"text"},"redaction":"user-text"},)"
      R"({"key":"i","value":{"type":"integer","value":-5},"redaction":"public"},)"
      R"({"key":"b","value":{"type":"boolean","value":true},"redaction":"public"},)"
      R"({"key":"t","value":{"type":"timestamp","value":"2024-03-01T08:15:00Z"},"redaction":"public"},)"
      R"({"key":"p","value":{"type":"path","value":"C:\\Users\\ä"},"redaction":"path"},)"
      R"({"key":"h","value":{"type":"hash","value":"abc"},"redaction":"secret-metadata"},)"
      R"({"key":"u","value":{"type":"url","value":"https://x/"},"redaction":"network-identifier"}]}],)"
      R"("stats":{"scannedSources":3,"emittedRecords":1,"skippedRecords":2,"truncated":true,)"
      R"("durationMs":9,"warnings":["w1","w\t2"]},"nextCursor":"next"})");
}

// The bad path sits in the second record, behind one that could be written, so the test shows that
// no partial page comes back.
TEST(ForensicPageWriter, APathThatIsNotUnicodeFailsTheWholePage) {
  // A hex escape takes as many hex digits as follow it, so the character after \xD800 must not be
  // one; the z ends the escape and leaves the surrogate alone.
  const PathValue paths[] = {
      PathValue::from_utf16(u"C:\\a\xD800z"),          // a lone lead surrogate (Windows)
      PathValue::from_utf16(u"C:\\\xDC01"),            // a lone trail surrogate
      PathValue::from_native_bytes("/home/\xff\xfe"),  // bytes that are not UTF-8 (Linux)
  };
  for (const PathValue& bad : paths) {
    Wire page;
    page.records.push_back(
        ArtifactRecord{"ok", "lnk-decoder", "shortcut", {}, {}, {}, {}, "x", {}, {}});
    ArtifactRecord r{"r", "lnk-decoder", "shortcut", {}, {}, {}, {}, "x", {}, {}};
    r.fields.push_back({"target", bad, Redaction::path});
    page.records.push_back(r);
    Result<std::string> text = write_forensic_page_json(page);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), "path contains invalid UTF-8 characters");
  }
  // A surrogate pair is one valid character.
  EXPECT_TRUE(PathValue::from_utf16(u"C:\\\xD83D\xDE00").is_unicode());
}

// Each case puts one field between head and tail, which leave out parentId, timestamps, secondary
// and nextCursor. Parsing thus also shows that those keys may be missing.
TEST(ForensicPageReader, ReadsWhatOnlyALenientReaderWould) {
  const std::string head =
      R"({"records":[{"recordId":"r","artifactId":"a","recordKind":"k","primary":"p","fields":[)";
  const std::string tail = std::string("]}],") + kEmptyStats + "}";
  // The expected field is compared as a typed value, not as text. The held time 10:15:00+02:00,
  // for example, has to equal 08:15:00Z, which covers both the offset and the blank between date
  // and time.
  struct Case {
    const char* rule;
    std::string fields;  // inside the record's "fields" array
    ArtifactField want;
  } cases[] = {
      {"value before type is held until the type is known",
       R"({"key":"size","value":{"value":42,"type":"integer"},"redaction":"public"})",
       {"size", std::int64_t{42}, Redaction::public_value}},
      {"a held timestamp",
       R"({"key":"t","value":{"value":"2024-03-01 10:15:00+02:00","type":"timestamp"},"redaction":"public"})",
       {"t", t("2024-03-01T08:15:00Z"), Redaction::public_value}},
      {"unknown keys are skipped with any value",
       R"({"newer":{"deep":[1,{"x":null}]},"key":"k","value":{"type":"url","extra":[],"value":"u"},"redaction":"network-identifier"})",
       {"k", UrlText{"u"}, Redaction::network_identifier}},
      {"the lowest integer",
       R"({"key":"k","value":{"type":"integer","value":-9223372036854775808},"redaction":"public"})",
       {"k", std::int64_t{INT64_MIN}, Redaction::public_value}},
      {"a path",
       R"({"key":"k","value":{"type":"path","value":"C:\\x"},"redaction":"path"})",
       {"k", PathValue::from_text("C:\\x"), Redaction::path}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    Result<WirePage> page = parse_wire_page(head + c.fields + tail);
    ASSERT_TRUE(page.ok()) << page.error();
    ASSERT_EQ(page->records.size(), 1u);
    // Exactly one field must come out, so a skipped key such as "newer" cannot have left an entry
    // of its own.
    ASSERT_EQ(page->records[0].fields.size(), 1u);
    EXPECT_EQ(page->records[0].fields[0], c.want);
    EXPECT_TRUE(page->records[0].timestamps.empty());
    EXPECT_FALSE(page->next_cursor.has_value());
  }
}

// Names inside "timestamps" are data and may repeat, with the last one winning. A member of the
// page or of a field may not: the refusal test expects "duplicate field" for that. The unknown
// top-level key is skipped here too.
TEST(ForensicPageReader, ARepeatedTimestampNameKeepsTheLaterTime) {
  Result<WirePage> page = parse_wire_page(
      R"({"records":[{"recordId":"r","artifactId":"a","recordKind":"k","primary":"p","fields":[],)"
      R"("timestamps":{"seen":"2024-03-01T08:15:00Z","seen":"2025-01-01T00:00:00Z"}}],)" +
      std::string(kEmptyStats) + R"(,"unknownTop":1})");
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->records[0].timestamps, (Timestamps{{"seen", t("2025-01-01T00:00:00Z")}}));
}

TEST(ForensicPageReader, RefusesWithTheMessageAndItsPosition) {
  // This prefix is 74 characters and the page puts 12 before it, so a field passed to page()
  // starts at column 87. A change to either text moves the columns expected below.
  const std::string rec =
      R"({"recordId":"r","artifactId":"a","recordKind":"k","primary":"p","fields":[)";
  // A std::string copy, because two string literals or pointers cannot be joined with +.
  const std::string stats = kEmptyStats;
  auto page = [&](const std::string& field) {
    return "{\"records\":[" + rec + field + "]}]," + stats + "}";
  };
  // Columns count from 1. A missing member is reported at the closing brace of its object, a bad
  // value at its last character, and a repeated key at the colon after it: in
  // {"records":[],"records": that is column 24.
  struct Case {
    const char* rule;
    std::string text;
    const char* message;
  } cases[] = {
      {"records is required", "{" + stats + "}", "missing field `records` at line 1 column 115"},
      {"recordId is required",
       R"({"records":[{"artifactId":"a","recordKind":"k","primary":"p","fields":[]}],)" + stats +
           "}",
       "missing field `recordId` at line 1 column 73"},
      {"a field needs its redaction",
       page(R"({"key":"k","value":{"type":"boolean","value":true}})"),
       "missing field `redaction` at line 1 column 137"},
      {"a type outside the table",
       page(R"({"key":"k","value":{"type":"float","value":1.5},"redaction":"public"})"),
       "unknown variant `float`, expected one of `string`, `integer`, `boolean`, `timestamp`, "
       "`path`, "
       "`hash`, `url` at line 1 column 120"},
      {"a redaction in another case",
       page(R"({"key":"k","value":{"type":"boolean","value":true},"redaction":"Public"})"),
       "unknown variant `Public`, expected one of `public`, `path`, `network-identifier`, "
       "`device-identifier`, `user-text`, `secret-metadata` at line 1 column 157"},
      {"an integer past i64",
       page(
           R"({"key":"k","value":{"type":"integer","value":9223372036854775808},"redaction":"public"})"),
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 150"},
      {"a held value of the wrong kind",
       page(R"({"key":"k","value":{"value":"1","type":"integer"},"redaction":"public"})"),
       "invalid type: string \"1\", expected i64 at line 1 column 117"},
      {"a field without type", page(R"({"key":"k","value":{"value":1},"redaction":"public"})"),
       "missing field `type` at line 1 column 116"},
      {"timestamps null",
       R"({"records":[{"recordId":"r","artifactId":"a","recordKind":"k","primary":"p","fields":[],"timestamps":null}],)" +
           stats + "}",
       "invalid type: null, expected a map at line 1 column 105"},
      {"a repeated member", R"({"records":[],"records":[],)" + stats + "}",
       "duplicate field `records` at line 1 column 24"},
      {"a repeated field value",
       page(R"({"key":"k","value":{"type":"integer","value":1,"value":2},"redaction":"public"})"),
       "duplicate field `value` at line 1 column 141"},
      {"a negative count", R"({"records":[],"stats":{"scannedSources":-1}})",
       "invalid value: integer `-1`, expected u64 at line 1 column 42"},
      {"a bad time",
       page(
           R"({"key":"k","value":{"type":"timestamp","value":"2024-03-01"},"redaction":"public"})"),
       "premature end of input at line 1 column 145"},
      {"text after the page", R"({"records":[],)" + stats + "} x",
       "trailing characters at line 1 column 130"},
      {"damaged text", R"({"records":[)", "EOF while parsing a list at line 1 column 12"},
  };
  // A held value is reported where it stands, not where its type is found: the string "1" ends at
  // column 117, although "type" follows it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    Result<WirePage> r = parse_wire_page(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message);
  }
}

// ---- seeded round trip -----------------------------------------------------------

class RandomPages {
 public:
  // The seed fixes the generator's numbers, but the standard leaves the algorithm of
  // uniform_int_distribution open, so another standard library may build different pages from the
  // same seed.
  explicit RandomPages(std::uint64_t seed) : r_(seed) {}

  // Joins zero to five pieces. Each piece holds whole characters, so no join can produce broken
  // UTF-8 and make the writer refuse the page.
  std::string text() {
    static const char* const kPieces[] = {"a", "Ä", "\"", "\\", "\n",  "\x01",
                                          "€", "😀", " ",  "z9", "\x7f"};
    std::string out;
    const int n = below(6);
    for (int i = 0; i < n; ++i) out += kPieces[below(std::size(kPieces))];
    return out;
  }
  // Absent and empty are both produced, since null and "" must stay different after reading back.
  std::optional<std::string> maybe_text() {
    if (below(2) == 0) return std::nullopt;
    return text();
  }
  // Both bounds of a distribution are included. The result is dereferenced unchecked, so the
  // ranges must stay within what from_parts accepts. A third of the times get a zero second part,
  // which a plain draw would almost never give.
  UtcTime time() {
    std::uniform_int_distribution<std::int64_t> s(-62167219200, 253402300799);
    std::uniform_int_distribution<std::uint32_t> n(0, 999'999'999);
    return *UtcTime::from_parts(s(r_), below(3) == 0 ? 0 : n(r_));
  }
  // The bound 7 and the cases belong together: default takes the draw 6. A new value type needs
  // its own case and a higher bound, or it is never tried.
  FieldValue value() {
    switch (below(7)) {
      case 0:
        return text();
      case 1:
        // The cast keeps all 64 bits, so negative and very large integers occur.
        return static_cast<std::int64_t>(r_());
      case 2:
        return below(2) == 0;
      case 3:
        return time();
      case 4:
        return PathValue::from_text("C:\\" + text());
      case 5:
        return HashText{text()};
      default:
        return UrlText{text()};
    }
  }
  RecordWire record() {
    RecordWire rec;
    rec.record_id = text();
    rec.artifact_id = text();
    rec.record_kind = text();
    rec.parent_id = maybe_text();
    if (below(2)) rec.timeline_ts = time();
    // Drawn apart from the time, so a kind without a time, and the reverse, must survive too. The
    // cast counts on 0 to 8 each being a kind that can be written.
    if (below(2)) rec.timeline_ts_kind = static_cast<TimelineKind>(below(9));
    // The count is drawn once, before the loop. Equal names overwrite each other, so the map can
    // end up smaller than the count.
    for (int i = below(4); i > 0; --i) rec.timestamps[text()] = time();
    rec.primary = text();
    rec.secondary = maybe_text();
    for (int i = below(5); i > 0; --i) {
      rec.fields.push_back({text(), value(), static_cast<Redaction>(below(6))});
    }
    return rec;
  }
  WirePage page() {
    WirePage p;
    for (int i = below(20); i > 0; --i) p.records.push_back(record());
    // Full 64-bit draws, unrelated to the number of records: the reader must take counts above the
    // signed maximum.
    p.stats = {r_(), r_(), r_(), below(2) == 0, r_(), {}};
    for (int i = below(3); i > 0; --i) p.stats.warnings.push_back(text());
    p.next_cursor = maybe_text();
    return p;
  }

 private:
  // n must not be zero. The slight bias of the remainder does not matter here.
  int below(std::size_t n) { return static_cast<int>(r_() % n); }
  std::mt19937_64 r_;
};

// One generator runs through the 300 pages, so a page depends on those before it. The failing text
// is therefore printed, and ASSERT stops at the first mismatch.
TEST(ForensicPageRoundTrip, RandomPagesReadBackAsWritten) {
  RandomPages random(20241216);
  for (int i = 0; i < 300; ++i) {
    const WirePage page = random.page();
    Result<std::string> text = write_forensic_page_json(page);
    ASSERT_TRUE(text.ok()) << text.error();
    Result<WirePage> back = parse_wire_page(*text);
    ASSERT_TRUE(back.ok()) << back.error() << "\n" << *text;
    ASSERT_EQ(*back, page) << *text;
  }
}

}  // namespace
}  // namespace corvantix::forensics
