// The page request as both roads read it: the forms that read (with their defaults),
// the refusals with the reader's message, the scope forms, and the written form the
// elevated worker's task carries.
#include "forensics/read_request.h"

#include <gtest/gtest.h>

#include "wire/json.h"

namespace corvantix::forensics {
namespace {

// Checks the page request in both directions, from JSON text to ForensicReadRequest and back to
// text. Most cases go through this helper, which parses the text to a JSON value and then
// deserializes that value; the "json: " prefix keeps a syntax error apart from a reader's refusal.
// Scope payloads are also read on their own, and repeated keys are tried through
// wire::decode_text, straight from text. The writer's output is compared as a whole string and
// then read back here, so reader and writer have to agree on keys and defaults.
Result<ForensicReadRequest> read_text(const std::string& text) {
  Result<wire::Json> value = wire::parse_json(text);
  if (!value) return make_error("json: " + value.error());
  return deserialize_forensic_read_request(*value);
}

// Everything but the id keeps the struct's own defaults, so this is the expected value wherever
// the text leaves the other keys out.
ForensicReadRequest only_id(std::string id) {
  ForensicReadRequest r;
  r.artifact_id = std::move(id);
  return r;
}

TEST(ForensicReadRequestReader, ReadsEveryFormWithItsDefaults) {
  ForensicReadRequest full = only_id("usb-history");
  // One case writes this instant as 2024-03-01 10:15:00+02:00: 10:15 less two hours is 08:15 UTC.
  // The reader must therefore take a blank in place of the T and convert the offset before the
  // values can be equal.
  full.query.since = *parse_forensic_time("2024-03-01T08:15:00Z");
  full.query.include_undated = true;
  full.query.scope = PathScope{"C:\\Users"};
  // The order is max_records, then timeout_ms. Two different small numbers would expose a swap,
  // above all in the array form, where position alone tells the values apart.
  full.limits = {5, 7};
  full.cursor = "c1";
  ForensicReadRequest named = only_id("usb-history");
  named.query.scope = NamedScope{"chrome_1"};
  ForensicReadRequest max = only_id("usb-history");
  // The largest u64 and a zero both read here. It is validate_read_request that refuses them, with
  // its own text, so the reader must not apply those bounds.
  max.limits = {18446744073709551615ULL, 0};

  // The reordered object and the four-element array share `full` as their expected value: id,
  // query, limits and cursor mean the same by name or by position.
  struct Case {
    const char* rule;
    std::string text;
    ForensicReadRequest want;
  } cases[] = {
      {"only artifactId: every default", R"({"artifactId":"usb-history"})", only_id("usb-history")},
      {"a one-element array", R"(["usb-history"])", only_id("usb-history")},
      {"null cursor, since and scope are absent",
       R"({"artifactId":"usb-history","cursor":null,"query":{"since":null,"scope":null}})",
       only_id("usb-history")},
      {"an empty query takes its defaults", R"({"artifactId":"usb-history","query":{}})",
       only_id("usb-history")},
      {"keys in any order, scope kind last",
       R"({"cursor":"c1","limits":{"timeoutMs":7,"maxRecords":5},"query":{"scope":{"path":"C:\\Users","kind":"path"},)"
       R"("includeUndated":true,"since":"2024-03-01 10:15:00+02:00"},"artifactId":"usb-history"})",
       full},
      {"the array form with all four",
       R"(["usb-history",{"since":"2024-03-01T08:15:00Z","includeUndated":true,"scope":{"kind":"path","path":"C:\\Users"}},{"maxRecords":5,"timeoutMs":7},"c1"])",
       full},
      {"a named scope",
       R"({"artifactId":"usb-history","query":{"scope":{"kind":"named","id":"chrome_1"}}})", named},
      {"2^64-1 reads; bounds come later",
       R"({"artifactId":"usb-history","limits":{"maxRecords":18446744073709551615,"timeoutMs":0}})",
       max},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    Result<ForensicReadRequest> r = read_text(c.text);
    // A failed ASSERT ends the test at this case, before the result is dereferenced; the trace
    // above names the rule that broke.
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.want);
  }
}

TEST(ForensicReadRequestReader, RefusesWithTheReadersMessage) {
  // Null is not treated alike at each place. It means absent for cursor, since and scope, but
  // query, limits and includeUndated refuse it. Limits may be left out as a whole, yet once
  // present they need both keys, and with both missing maxRecords is the one reported. Counts must
  // be written as integers: 5000.0 is refused although its value is whole.
  struct Case {
    const char* rule;
    std::string text;
    const char* message;
  } cases[] = {
      {"artifactId is required", R"({"query":{}})", "missing field `artifactId`"},
      {"an empty array is too short", "[]",
       "invalid length 0, expected struct ForensicReadRequest with 4 elements"},
      {"more than four elements", R"(["a",{},{"maxRecords":1,"timeoutMs":1},null,1])",
       "invalid length 5, expected fewer elements in array"},
      {"limits present needs both keys", R"({"artifactId":"a","limits":{}})",
       "missing field `maxRecords`"},
      {"limits with maxRecords only", R"({"artifactId":"a","limits":{"maxRecords":1}})",
       "missing field `timeoutMs`"},
      {"query null", R"({"artifactId":"a","query":null})",
       "invalid type: null, expected struct ArtifactQueryRequest"},
      {"limits null", R"({"artifactId":"a","limits":null})",
       "invalid type: null, expected struct ReadLimitsRequest"},
      {"includeUndated null", R"({"artifactId":"a","query":{"includeUndated":null}})",
       "invalid type: null, expected a boolean"},
      {"a negative count", R"({"artifactId":"a","limits":{"maxRecords":-1,"timeoutMs":1}})",
       "invalid value: integer `-1`, expected u64"},
      {"a fraction", R"({"artifactId":"a","limits":{"maxRecords":5000.0,"timeoutMs":1}})",
       "invalid type: floating point `5000.0`, expected u64"},
      {"a number string", R"({"artifactId":"a","limits":{"maxRecords":"5","timeoutMs":1}})",
       "invalid type: string \"5\", expected u64"},
      {"an id that is a number", R"({"artifactId":5})",
       "invalid type: integer `5`, expected a string"},
      {"unknown top-level key", R"({"artifactId":"a","page":2})",
       "unknown field `page`, expected one of `artifactId`, `query`, `limits`, `cursor`"},
      {"unknown query key", R"({"artifactId":"a","query":{"sinc":null}})",
       "unknown field `sinc`, expected one of `since`, `until`, `includeUndated`, `scope`"},
      {"unknown limits key", R"({"artifactId":"a","limits":{"maxRecords":1,"timeoutMs":1,"x":0}})",
       "unknown field `x`, expected `maxRecords` or `timeoutMs`"},
      {"a date alone", R"({"artifactId":"a","query":{"since":"2024-03-01"}})",
       "premature end of input"},
      {"a time with text after it",
       R"({"artifactId":"a","query":{"until":"2024-03-01T08:15:00Zx"}})", "trailing input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    Result<ForensicReadRequest> r = read_text(c.text);
    ASSERT_FALSE(r.ok());
    // The whole message is compared, so a change of wording in the reader fails here even when the
    // refusal itself still works.
    EXPECT_EQ(r.error(), c.message);
  }
}

// The kind decides which other keys are allowed, and it may come last, so the reader has to hold
// the keys it has met until then. In {"kind":"named","path":"x"} the foreign key is reported as
// unknown before the missing id is noticed.
TEST(ScopeRequestPayloadReader, CollectsKeysUntilTheKindIsKnown) {
  struct Case {
    const char* rule;
    std::string text;
    // Empty both for a null scope, which reads well, and for the refused cases, so `message` and
    // not this value tells the two apart.
    std::optional<ScopeRequestPayload> want;
    const char* message;  // null when it reads
  } cases[] = {
      {"kind after its key", R"({"path":"x","kind":"path"})", PathScope{"x"}, nullptr},
      {"named with its id", R"({"id":"a_b-1","kind":"named"})", NamedScope{"a_b-1"}, nullptr},
      {"null is no scope", "null", std::nullopt, nullptr},
      {"named without id", R"({"kind":"named"})", std::nullopt, "missing field `id`"},
      {"no kind", R"({"path":"x"})", std::nullopt, "missing field `kind`"},
      {"an unknown kind", R"({"kind":"folder","path":"x"})", std::nullopt,
       "unknown variant `folder`, expected `path` or `named`"},
      {"kind in the wrong case", R"({"kind":"Path","path":"x"})", std::nullopt,
       "unknown variant `Path`, expected `path` or `named`"},
      {"an unknown key of the alternative", R"({"kind":"path","path":"x","depth":2})", std::nullopt,
       "unknown field `depth`, expected `path`"},
      {"the other alternative's key", R"({"kind":"named","path":"x"})", std::nullopt,
       "unknown field `path`, expected `id`"},
      {"a path that is not a text", R"({"kind":"path","path":7})", std::nullopt,
       "invalid type: integer `7`, expected a string"},
      {"not an object", R"("path")", std::nullopt,
       "invalid type: string \"path\", expected internally tagged enum ScopeRequestPayload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    Result<wire::Json> value = wire::parse_json(c.text);
    // The text itself must be valid JSON in each case, so that a refusal below can come only from
    // the scope reader.
    ASSERT_TRUE(value.ok());
    auto r = deserialize_scope_request_payload(*value);
    if (c.message == nullptr) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.message);
    }
  }
}

// The repeats sit at three depths: the top level, the query and the scope.
TEST(ForensicReadRequestReader, AKeyGivenTwiceNeverReadsOnTheTaskFileRoad) {
  // The worker reads its task file as text: the reader refuses the repeated key at once.
  for (const char* text : {
           R"({"artifactId":"a","artifactId":"b"})",
           R"({"artifactId":"a","query":{"since":null,"since":null}})",
           R"({"artifactId":"a","query":{"scope":{"kind":"path","path":"x","path":"y"}}})",
       }) {
    SCOPED_TRACE(text);
    Result<ForensicReadRequest> r = wire::decode_text<ForensicReadRequest>(text);
    ASSERT_FALSE(r.ok());
    // Only this part of the message is fixed; the rest may differ from case to case.
    EXPECT_NE(r.error().find("duplicate field"), std::string::npos) << r.error();
  }
}

TEST(ForensicReadRequestWriter, WritesEveryKeyOfEveryLevelAndReadsBack) {
  // Absent values are written as null and defaults are spelled out, 10000 records and 30000
  // milliseconds among them. Comparing the text also fixes the order of the keys.
  EXPECT_EQ(
      write_forensic_read_request(only_id("usb-history")),
      R"({"artifactId":"usb-history","query":{"since":null,"until":null,"includeUndated":false,)"
      R"("scope":null},"limits":{"maxRecords":10000,"timeoutMs":30000},"cursor":null})");
  ForensicReadRequest r = only_id("lnk-decoder");
  // The fraction is written with three digits, so .25 comes out as .250; both are 250
  // milliseconds, and the value read back is still equal.
  r.query.until = *parse_forensic_time("2024-03-01T08:15:00.25Z");
  r.query.scope = NamedScope{"x"};
  r.cursor = "next";
  const std::string text = write_forensic_read_request(r);
  EXPECT_EQ(
      text,
      R"({"artifactId":"lnk-decoder","query":{"since":null,"until":"2024-03-01T08:15:00.250Z",)"
      R"("includeUndated":false,"scope":{"kind":"named","id":"x"}},"limits":{"maxRecords":10000,)"
      R"("timeoutMs":30000},"cursor":"next"})");
  // The written text must give the same request again, including the scope's kind and the cursor.
  EXPECT_EQ(*read_text(text), r);
}

}  // namespace
}  // namespace corvantix::forensics
