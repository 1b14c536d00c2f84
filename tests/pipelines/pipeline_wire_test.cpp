// Pipeline files and results: what the two readers accept and fill in, the exact
// refusals with their place, and the two writers byte for byte.
#include "pipelines/pipeline_wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "support/test_paths.h"
#include "wire/json.h"

namespace corvantix::pipelines {
namespace {

using namespace std::chrono;

// The quotes are part of the value, so it can be put straight after a colon.
const std::string kTime = R"("2026-01-02T03:04:05Z")";

// A pipeline text on one line with `extra` members after "steps".
std::string pipeline_text(const std::string& steps, const std::string& extra = {}) {
  // `extra` must bring its own leading comma. Both times follow it, so the required keys are
  // present and a refusal comes from the steps or the extra members.
  return R"({"id":"a","name":"A","steps":)" + steps + extra + R"(,"createdAt":)" + kTime +
         R"(,"updatedAt":)" + kTime + "}";
}

// The schedule is raw JSON of any type, so a test can also pass null, a number or a string. The
// empty step list is fine here: the reader accepts it, and only the store refuses it.
std::string with_schedule(const std::string& schedule) {
  return pipeline_text("[]", R"(,"schedule":)" + schedule);
}

// Binary mode keeps line ends as they are in the file, which a byte comparison needs. A file that
// cannot be opened gives an empty string, so the caller has to check for that.
std::string read_fixture(const std::string& name) {
  std::ifstream in(::corvantix::testing::fixtures_dir() + "/pipelines/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PipelineFile, AGoldenIndentedFileReadsAndWritesBackToTheSameBytes) {
  const std::string golden = read_fixture("weekly-deep-clean.json");
  // Stops here if the fixture could not be read, instead of failing later with a misleading parse
  // error.
  ASSERT_FALSE(golden.empty());
  Result<Pipeline> read = deserialize_pipeline(golden);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->name, "Weekly Deep Clean");
  EXPECT_EQ(read->description, "Caches, logs and \"the bin\"\tweekly");
  ASSERT_EQ(read->steps.size(), 2u);
  EXPECT_EQ(read->steps[0].action_id, std::nullopt);
  EXPECT_EQ(read->steps[1].action_id, "purge");
  EXPECT_EQ(read->steps[1].clean, CleanLevel::all);
  EXPECT_TRUE(read->steps[1].stop_on_error);
  EXPECT_EQ(read->schedule, (PipelineSchedule{PipelineSchedule::Weekly{7, 5, {1, 3}}}));
  // The remainder after whole seconds is the fraction, .1234567 s or 123456700 ns. Times must keep
  // at least 100 ns steps for the file to come back unchanged.
  EXPECT_EQ(read->created_at.time_since_epoch() % seconds(1), nanoseconds(123456700));

  const std::string written = write_pipeline_pretty(*read);
  EXPECT_EQ(written, golden);
  Result<Pipeline> again = deserialize_pipeline(written);
  ASSERT_TRUE(again.ok());
  // Equal records and equal bytes are both checked: the first shows that reading loses nothing the
  // writer put out, the second that writing is stable.
  EXPECT_EQ(*again, *read);
  EXPECT_EQ(write_pipeline_pretty(*again), golden);
}

TEST(PipelineFile, TheCompactFormHasNoWhiteSpaceAndEveryKey) {
  // This text has only the five required keys. The writer still puts out all nine, with the
  // defaults filled in.
  Result<Pipeline> minimal = deserialize_pipeline(pipeline_text("[]"));
  ASSERT_TRUE(minimal.ok()) << minimal.error();
  EXPECT_EQ(serialize_pipeline(*minimal),
            R"({"id":"a","name":"A","description":"","icon":"🧪","steps":[],"builtin":false,)"
            R"("schedule":{"kind":"off"},"createdAt":"2026-01-02T03:04:05Z",)"
            R"("updatedAt":"2026-01-02T03:04:05Z"})");
  // Pins the icon to its four UTF-8 bytes, so the emoji typed in the expected texts cannot hide a
  // different encoding of the source file.
  EXPECT_EQ(std::string(kDefaultPipelineIcon), "\xF0\x9F\xA7\xAA");
  // The indented form of the same record: empty arrays stay "[]", no final line break.
  EXPECT_EQ(write_pipeline_pretty(*minimal),
            "{\n  \"id\": \"a\",\n  \"name\": \"A\",\n  \"description\": \"\",\n  \"icon\": "
            "\"🧪\",\n  \"steps\": [],\n  \"builtin\": false,\n  \"schedule\": {\n    \"kind\": "
            "\"off\"\n  },\n  \"createdAt\": \"2026-01-02T03:04:05Z\",\n  \"updatedAt\": "
            "\"2026-01-02T03:04:05Z\"\n}");
}

TEST(PipelineFile, TextsAreEscapedOnlyWhereJsonNeedsIt) {
  Pipeline p;
  p.id = "x";
  p.name = "Ärger \xE2\x9C\x93";
  p.description = "a\b\f\n\r\t\x01\x1f\"\\/";
  const std::string text = serialize_pipeline(p);
  EXPECT_NE(text.find(R"("name":"Ärger ✓")"), std::string::npos) << text;
  // The expected text is a raw string, so its backslashes are the very characters the writer must
  // put out.
  EXPECT_NE(text.find(R"("description":"a\b\f\n\r\t\u0001\u001f\"\\/")"), std::string::npos)
      << text;
}

TEST(PipelineReader, FillsEveryDefaultAndReadsTheScheduleForms) {
  struct Case {
    const char* label;
    std::string text;
    // An empty initializer stands for the off schedule, which is the expected result in the cases
    // that end in {}.
    PipelineSchedule schedule;
  } cases[] = {
      {"absent schedule is off", pipeline_text("[]"), {}},
      {"legacy empty string is off", with_schedule(R"("")"), {}},
      {"off ignores its other keys", with_schedule(R"({"hour":7,"kind":"off","x":[1]})"), {}},
      {"an unknown key inside daily is skipped",
       with_schedule(R"({"kind":"daily","note":{"a":1},"hour":7,"minute":5})"),
       {PipelineSchedule::Daily{7, 5}}},
      {"an unknown key given twice is skipped, in the pipeline and inside daily",
       pipeline_text("[]", R"(,"note":1,"note":[2],"schedule":{"kind":"daily","x":1,"x":2,)"
                           R"("hour":7,"minute":5})"),
       {PipelineSchedule::Daily{7, 5}}},
      {"kind may come last",
       with_schedule(R"({"hour":7,"minute":5,"kind":"daily"})"),
       {PipelineSchedule::Daily{7, 5}}},
      {"hour 25 is read; scheduling checks it",
       with_schedule(R"({"kind":"daily","hour":25,"minute":0})"),
       {PipelineSchedule::Daily{25, 0}}},
      {"weekly with no days",
       with_schedule(R"({"kind":"weekly","hour":1,"minute":2,"days_of_week":[]})"),
       {PipelineSchedule::Weekly{1, 2, {}}}},
      {"monthly",
       with_schedule(R"({"kind":"monthly","hour":6,"minute":0,"day_of_month":31})"),
       {PipelineSchedule::Monthly{6, 0, 31}}},
      {"cron",
       with_schedule(R"({"kind":"cron","expression":"0 6 * * 1"})"),
       {PipelineSchedule::Cron{"0 6 * * 1"}}},
      {"white space around the value", " \t\r\n" + pipeline_text("[]") + "\n \t", {}},
  };
  // Each case is read, compared and then written and read again. Hour 25 survives this too,
  // because the reader checks only that a number fits in u8 and leaves the range of the clock to
  // scheduling.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Result<Pipeline> read = deserialize_pipeline(c.text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->schedule, c.schedule);
    // No case sets the description, the icon or the built-in flag, so the same three defaults hold
    // for every one of them.
    EXPECT_EQ(read->description, "");
    EXPECT_EQ(read->icon, kDefaultPipelineIcon);
    EXPECT_FALSE(read->builtin);
    // The legacy form is never written back.
    Result<Pipeline> again = deserialize_pipeline(serialize_pipeline(*read));
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, *read);
  }
  Result<Pipeline> legacy = deserialize_pipeline(with_schedule(R"("")"));
  ASSERT_TRUE(legacy.ok());
  // Reading back cannot show which form was written, because the empty string and the off object
  // both read as off. The written text itself is searched for that reason.
  EXPECT_NE(serialize_pipeline(*legacy).find(R"("schedule":{"kind":"off"})"), std::string::npos);
  Result<Pipeline> days = deserialize_pipeline(
      with_schedule(R"({"kind":"weekly","hour":1,"minute":2,"days_of_week":[6,0]})"));
  ASSERT_TRUE(days.ok());
  // The days come out as 6, 0: the order given is kept and not sorted.
  EXPECT_NE(serialize_pipeline(*days).find(
                R"("schedule":{"kind":"weekly","hour":1,"minute":2,"days_of_week":[6,0]})"),
            std::string::npos);
}

TEST(PipelineReader, StepsDefaultTheirCleanLevelActionAndStop) {
  Result<Pipeline> read = deserialize_pipeline(pipeline_text(
      R"([{"moduleId":"m1"},{"moduleId":"m2","actionId":null,"clean":"all","stopOnError":true}])"));
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->steps.size(), 2u);
  // The first step leaves out all three optional keys. The second gives actionId as null, which
  // reads the same as leaving it out.
  EXPECT_EQ(read->steps[0], (PipelineStep{"m1", CleanLevel::off, std::nullopt, false}));
  EXPECT_EQ(read->steps[1], (PipelineStep{"m2", CleanLevel::all, std::nullopt, true}));
  // An action that is not set is written as null and the defaults are written out, so the written
  // step has all four keys.
  EXPECT_NE(serialize_pipeline(*read).find(
                R"({"moduleId":"m1","clean":"off","actionId":null,"stopOnError":false})"),
            std::string::npos);
}

TEST(PipelineReader, TimesAreReadWithAnyOffsetAndWrittenInUtcWithTheFewestFractionDigits) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2026-03-01T10:00:00+02:00", "2026-03-01T08:00:00Z"},
      {"2026-03-01T00:30:00-01:00", "2026-03-01T01:30:00Z"},
      {"2026-03-01T08:00:00.5Z", "2026-03-01T08:00:00.500Z"},
      {"2026-03-01T08:00:00.0015Z", "2026-03-01T08:00:00.001500Z"},
      {"2026-03-01T08:00:00.0000015Z", "2026-03-01T08:00:00.000001500Z"},
      {"2026-03-01T08:00:00.000000000Z", "2026-03-01T08:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string text = R"({"id":"a","name":"A","steps":[],"createdAt":")" +
                             std::string(c.in) + R"(","updatedAt":)" + kTime + "}";
    Result<Pipeline> read = deserialize_pipeline(text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_NE(serialize_pipeline(*read).find(R"("createdAt":")" + std::string(c.out) + "\""),
              std::string::npos)
        << serialize_pipeline(*read);
  }
}

// The place is given as the text that reading stopped right after.
struct Refusal {
  const char* label;
  std::string text;
  std::string message;
  std::string stop_after;  // the first occurrence of this text ends where reading stopped
};

std::string at_end_of(const std::string& text, const std::string& marker) {
  const std::size_t end = text.find(marker) + marker.size();
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t i = 0; i < end; ++i) {
    // The column is the number of bytes read on the current line. A line break sets it to 0 and
    // the next byte is column 1.
    column = text[i] == '\n' ? 0 : column + 1;
    if (text[i] == '\n') ++line;
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Every text here is valid JSON with the wrong shape. A wrong type in a plain member stops right
// after that value, while a missing key is reported only after the closing brace of its object.
TEST(PipelineReader, RefusesWithTheExactTextAndThePlaceWhereReadingStopped) {
  // This whole object is also used as the stop marker: a bad value inside a schedule is reported
  // after the schedule's closing brace, not at the number. The kind may come last, so the form to
  // check against can be unknown until then.
  const std::string daily256 = R"({"kind":"daily","hour":256,"minute":0})";
  const std::string dailyNeg = R"({"kind":"daily","hour":-1,"minute":0})";
  // Leaving the days out is refused, although an empty list is accepted by the reader.
  const std::string weeklyNoDays = R"({"kind":"weekly","hour":1,"minute":2})";
  const std::string unknownKind = R"({"kind":"hourly","hour":1})";
  const Refusal cases[] = {
      {"legacy string", with_schedule(R"("daily")"),
       "schedule field used the legacy string format with non-empty content \"daily\"; expected "
       "either an empty string or a structured PipelineSchedule object",
       R"("daily")"},
      {"legacy string with quotes and a backslash", with_schedule(R"("a \"b\" \\ c")"),
       "schedule field used the legacy string format with non-empty content \"a \\\"b\\\" \\\\ "
       "c\"; expected either an empty string or a structured PipelineSchedule object",
       R"("a \"b\" \\ c")"},
      {"null schedule", with_schedule("null"),
       "invalid type: null, expected internally tagged enum PipelineSchedule", "null"},
      {"numeric schedule", with_schedule("3"),
       "invalid type: integer `3`, expected internally tagged enum PipelineSchedule",
       R"("schedule":3)"},
      {"weekly without days", with_schedule(weeklyNoDays), "missing field `days_of_week`",
       weeklyNoDays},
      {"hour 256", with_schedule(daily256), "invalid value: integer `256`, expected u8", daily256},
      {"hour -1", with_schedule(dailyNeg), "invalid value: integer `-1`, expected u8", dailyNeg},
      {"fractional minute", with_schedule(R"({"kind":"daily","hour":1,"minute":1.5})"),
       "invalid type: floating point `1.5`, expected u8", R"("minute":1.5})"},
      {"no kind", with_schedule(R"({"hour":1})"), "missing field `kind`", R"({"hour":1})"},
      {"unknown kind", with_schedule(unknownKind),
       "unknown variant `hourly`, expected one of `off`, `daily`, `weekly`, `monthly`, `cron`",
       unknownKind},
      {"clean in capitals", pipeline_text(R"([{"moduleId":"m","clean":"SAFE"}])"),
       "unknown variant `SAFE`, expected one of `off`, `safe`, `all`", R"("SAFE")"},
      {"step without module", pipeline_text(R"([{"clean":"all"}])"), "missing field `moduleId`",
       R"({"clean":"all"})"},
      {"step that is not an object", pipeline_text("[5]"),
       "invalid type: integer `5`, expected struct PipelineStep", "[5"},
      {"steps that are not a list", pipeline_text(R"("x")"),
       "invalid type: string \"x\", expected a sequence", R"("steps":"x")"},
      {"null name", R"({"id":"a","name":null})", "invalid type: null, expected a string",
       R"("name":null)"},
      {"numeric id", R"({"id":5})", "invalid type: integer `5`, expected a string", R"({"id":5)"},
      {"builtin as text", pipeline_text("[]", R"(,"builtin":"yes")"),
       "invalid type: string \"yes\", expected a boolean", R"("yes")"},
      {"first absent required key in declaration order",
       R"({"updatedAt":"2026-01-02T03:04:05Z","name":"A","id":"a"})", "missing field `steps`",
       R"("id":"a"})"},
      {"no createdAt", R"({"id":"a","name":"A","steps":[],"updatedAt":)" + kTime + "}",
       "missing field `createdAt`", R"(5Z"})"},
      {"date-time as a number", R"({"id":"a","name":"A","steps":[],"createdAt":5})",
       "invalid type: integer `5`, expected an RFC 3339 formatted date and time string",
       R"("createdAt":5)"},
      {"a number", "7", "invalid type: integer `7`, expected struct Pipeline", "7"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    Result<Pipeline> read = deserialize_pipeline(c.text);
    ASSERT_FALSE(read.ok());
    // The place is computed from the case's text, so a text can be edited without counting columns
    // again, as long as its marker still matches.
    EXPECT_EQ(read.error(), c.message + at_end_of(c.text, c.stop_after));
    // The argument reader refuses the same way, without a place.
    Result<wire::Json> value = wire::parse_json(c.text);
    // Must succeed for the second half to mean anything, so a text with a syntax error does not
    // belong in this table.
    ASSERT_TRUE(value.ok());
    Result<Pipeline> arg = decode_pipeline_arg(*value);
    ASSERT_FALSE(arg.ok());
    // The second reader starts from a parsed value and not from text, so it has no line or column
    // to add.
    EXPECT_EQ(arg.error(), c.message);
  }
}

// Only known keys may not be repeated; the reader skips an unknown key given twice. These cases go
// through the text reader alone.
TEST(PipelineReader, RefusesAKnownKeyGivenTwiceAndAnyTextAfterTheValue) {
  struct Case {
    const char* label;
    std::string text;
    std::string message;
    // A repeated key stops reading right after its second name, before the value. Trailing text
    // stops at its first character that is not white space, so the place is that of the x or of
    // the second opening brace.
    std::string stop_after;  // the place is just after this
  } cases[] = {
      {"name twice", R"({"id":"a","name":"A","name":"B","steps":[]})", "duplicate field `name`",
       R"("name":"A","name")"},
      {"a daily field twice", with_schedule(R"({"kind":"daily","hour":1,"hour":2,"minute":0})"),
       "duplicate field `hour`", R"("hour":1,"hour")"},
      {"kind twice", with_schedule(R"({"kind":"daily","kind":"off"})"), "duplicate field `kind`",
       R"("kind":"daily","kind")"},
      {"text after the closing brace", pipeline_text("[]") + " x", "trailing characters",
       pipeline_text("[]") + " x"},
      {"a second value", pipeline_text("[]") + pipeline_text("[]"), "trailing characters",
       pipeline_text("[]") + "{"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Result<Pipeline> read = deserialize_pipeline(c.text);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), c.message + at_end_of(c.text, c.stop_after));
  }
}

}  // namespace
}  // namespace corvantix::pipelines
