// Reading and writing module manifests: defaults, required members, duplicate keys,
// wrong types with their position, the two forms of a path entry.
#include "modules/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantix {
namespace {

// A manifest text with the three required members and `extra` members after them.
std::string with(const std::string& extra) {
  // The base members take 36 characters and the comma is the 37th, so `extra` starts at column 38.
  // The columns expected in the refusal tables rest on this: in `"scan":null` the key and colon
  // fill columns 38 to 44 and null ends at 48. Changing the id, name or engine here shifts those
  // numbers.
  return R"({"id":"m","name":"M","engine":"json")" + (extra.empty() ? "" : "," + extra) + "}";
}

// Returns a value, so it can't use ASSERT, which needs a void function. A refused text is recorded
// as a failure and an empty Manifest is handed back, so the calling test runs on and may report
// follow-up failures as well.
Manifest parse_ok(const std::string& text) {
  Result<Manifest> m = parse_manifest(text);
  EXPECT_TRUE(m.ok()) << text << " -> " << (m.ok() ? "" : m.error());
  return m.ok() ? *m : Manifest{};
}

// Only the three required members are in the text, so each value checked after them comes from a
// default. Optional members must be empty, while scan is a full record with its own defaults.
TEST(ManifestRead, EveryAbsentMemberTakesItsDefault) {
  Manifest m = parse_ok(with(""));
  EXPECT_EQ(m.id, "m");
  EXPECT_EQ(m.name, "M");
  EXPECT_EQ(m.engine, EngineKind::json);
  EXPECT_EQ(m.category, "");
  EXPECT_EQ(m.icon, std::nullopt);
  EXPECT_EQ(m.description, std::nullopt);
  EXPECT_EQ(m.safety, Safety::safe);
  EXPECT_EQ(m.scan, ScanSpec{});
  EXPECT_EQ(m.scan.group_by, GroupBy::source);
  EXPECT_EQ(m.scan.recursive, std::nullopt);
  EXPECT_FALSE(m.registry || m.duplicates || m.content || m.discover || m.when || m.script);
  EXPECT_TRUE(m.actions.empty());
  EXPECT_FALSE(m.builtin);
  EXPECT_EQ(m.module_dir, std::nullopt);
}

// Compares whole manifests, so a difference in any compared member would show, not just one in
// scan.
TEST(ManifestRead, AnEmptyScanObjectEqualsAnAbsentOne) {
  EXPECT_EQ(parse_ok(with(R"("scan":{})")), parse_ok(with("")));
}

// Holds for optional members only. Members with a plain default, such as scan, actions, category
// and builtin, refuse null; the WrongTypes cases below pin that.
TEST(ManifestRead, NullMeansAbsentForOptionalMembers) {
  Manifest m = parse_ok(with(
      R"("icon":null,"description":null,"registry":null,"duplicates":null,"content":null,)"
      R"("discover":null,"when":null,"script":null,"scan":{"older_than_days":null,"recursive":null})"));
  EXPECT_EQ(m, parse_ok(with("")));
}

// The level must come out as off when the key is left out, so an action is never switched on by
// omission.
TEST(ManifestRead, AnActionWithoutDefaultCleanIsOff) {
  Manifest m = parse_ok(with(R"("actions":[{"id":"a","label":"A"}])"));
  ASSERT_EQ(m.actions.size(), 1u);
  EXPECT_EQ(m.actions[0].default_clean, CleanLevel::off);
  EXPECT_EQ(m.actions[0].description, std::nullopt);
}

// The skipped values include nested objects and lists, which the reader must step over completely
// to find the next key. The known members between them, such as `paths` and `hive`, must still
// arrive.
TEST(ManifestRead, UnknownKeysAreSkippedWhateverTheirValue) {
  Manifest m = parse_ok(with(
      R"("extra":1,"nested":{"a":[1,{"b":null}]},"list":[true],)"
      R"("scan":{"depth":3,"paths":["p"]},"registry":{"hive":"HKCU","keyPath":"k","older_than_days":5})"));
  EXPECT_EQ(m.scan.paths.size(), 1u);
  ASSERT_TRUE(m.registry);
  // Not a key of the registry rule, so the rule has no age limit.
  EXPECT_EQ(m.registry->older_than_days, std::nullopt);
}

// The two texts use opposite spellings for each of the three limits, so equal records prove that
// both spellings fill the same field.
TEST(ManifestRead, ScanLimitsAreReadUnderBothSpellings) {
  const ScanSpec camel =
      parse_ok(
          with(R"("scan":{"olderThanDays":90,"minSizeBytes":104857600,"group_by":"extension"})"))
          .scan;
  const ScanSpec snake =
      parse_ok(
          with(R"("scan":{"older_than_days":90,"min_size_bytes":104857600,"groupBy":"extension"})"))
          .scan;
  EXPECT_EQ(camel.older_than_days, 90u);
  EXPECT_EQ(camel.min_size_bytes, 104857600u);
  EXPECT_EQ(camel.group_by, GroupBy::extension);
  EXPECT_EQ(camel, snake);
}

// Gives each rule little more than its required members. An absent list becomes empty, an absent
// limit stays nullopt, and an empty override object still creates an entry for its folder.
TEST(ManifestRead, RuleRecordsTakeTheirDefaults) {
  Manifest m = parse_ok(with(
      R"("registry":{"hive":"HKCU","keyPath":"Software"},"duplicates":{"paths":["d"],"maxFiles":0},)"
      R"("content":{"paths":["c"],"pattern":"x","maxFiles":null},)"
      R"("discover":{"overrides":{"app":{}}})"));
  ASSERT_TRUE(m.registry && m.duplicates && m.content && m.discover);
  EXPECT_FALSE(m.registry->recursive);
  EXPECT_EQ(m.registry->return_keys, std::nullopt);
  EXPECT_EQ(m.duplicates->max_files, 0u);  // zero is a value, not absence
  EXPECT_TRUE(m.duplicates->include.empty());
  EXPECT_EQ(m.content->max_files, std::nullopt);
  EXPECT_TRUE(m.discover->roots.empty());
  EXPECT_EQ(m.discover->max_depth, std::nullopt);
  ASSERT_EQ(m.discover->overrides.count("app"), 1u);
  EXPECT_EQ(m.discover->overrides.at("app"), DiscoverOverride{});
}

// One text that must be refused, with the complete error message including its position.
struct Refusal {
  std::string text;
  std::string message;
};

// Holds no state. The suites below feed it groups of cases that all run through the one test body.
class ManifestRefusal : public ::testing::TestWithParam<Refusal> {};

// The message is compared whole, so a change in wording, in the order of checks or in the column
// count breaks these cases. The ASSERT stops before error() is asked of a successful result.
TEST_P(ManifestRefusal, NamesTheFirstProblemAndWhereReadingStopped) {
  Result<Manifest> m = parse_manifest(GetParam().text);
  ASSERT_FALSE(m.ok()) << GetParam().text;
  EXPECT_EQ(m.error(), GetParam().message);
}

// An absent member can only be known once its object ends, so the column is that of the closing
// brace: `{"name":"M"}` is 12 characters long and fails at column 12. That text lacks engine too,
// but id is the one named. For nested records it is the brace of the inner object, as in the
// action that ends at column 58.
INSTANTIATE_TEST_SUITE_P(
    RequiredMembers, ManifestRefusal,
    ::testing::Values(
        Refusal{R"({"name":"M"})", "missing field `id` at line 1 column 12"},
        Refusal{R"({"id":"m","engine":"json"})", "missing field `name` at line 1 column 26"},
        Refusal{R"({"id":"m","name":"M"})", "missing field `engine` at line 1 column 21"},
        // Keys are case-sensitive: "ID" is an unknown key.
        Refusal{R"({"ID":"m","name":"M","engine":"json"})",
                "missing field `id` at line 1 column 37"},
        Refusal{with(R"("actions":[{"id":"a"}])"), "missing field `label` at line 1 column 58"},
        Refusal{with(R"("actions":[{"label":"A"}])"), "missing field `id` at line 1 column 61"},
        Refusal{with(R"("registry":{"keyPath":"k"})"), "missing field `hive` at line 1 column 63"},
        Refusal{with(R"("registry":{"hive":"HKCU"})"),
                "missing field `keyPath` at line 1 column 63"},
        Refusal{with(R"("content":{"pattern":"x"})"), "missing field `paths` at line 1 column 62"},
        Refusal{with(R"("content":{"paths":[]})"), "missing field `pattern` at line 1 column 59"},
        Refusal{with(R"("duplicates":{})"), "missing field `paths` at line 1 column 52"}));

// A repeat is reported at the end of the second key, before its value is read: in `{"id":"a","id"`
// the second key ends at column 14. Two spellings of one scan limit count as the same member, and
// the message uses the spelling that the writer uses, whichever of the two came second.
INSTANTIATE_TEST_SUITE_P(
    DuplicateMembers, ManifestRefusal,
    ::testing::Values(Refusal{R"({"id":"a","id":"b","name":"M","engine":"json"})",
                              "duplicate field `id` at line 1 column 14"},
                      Refusal{with(R"("scan":{"olderThanDays":1,"older_than_days":2})"),
                              "duplicate field `older_than_days` at line 1 column 80"},
                      Refusal{with(R"("scan":{"min_size_bytes":1,"minSizeBytes":2})"),
                              "duplicate field `min_size_bytes` at line 1 column 78"},
                      Refusal{with(R"("scan":{"groupBy":"source","group_by":"source"})"),
                              "duplicate field `groupBy` at line 1 column 74"},
                      // Nested records refuse a repeated member at the repeat.
                      Refusal{with(R"("registry":{"hive":"HKCU","hive":"HKLM","keyPath":"k"})"),
                              "duplicate field `hive` at line 1 column 69"},
                      Refusal{with(R"("actions":[{"id":"a","label":"A","label":"B"}])"),
                              "duplicate field `label` at line 1 column 77"},
                      // A folder named twice is no error, but the later entry is read
                      // like any other: its fault is reported at its own place.
                      Refusal{with(R"("discover":{"overrides":{"a":{},"a":{"label":5}}})"),
                              "invalid type: integer `5`, expected a string at line 1 column "
                              "83"}));

// Repeats are treated in three ways: a known member of a record is refused, a folder name in
// overrides takes its last entry, and an unknown key is ignored each time.
TEST(ManifestRead, RepeatedKeysAreJudgedByTheRecordThatHoldsThem) {
  // An overrides object that names one folder twice keeps the later entry, read afresh.
  Manifest m =
      parse_ok(with(R"("discover":{"overrides":{"code":{"label":"First","icon":"1"},"slack":{},)"
                    R"("code":{"label":"Second"}}})"));
  ASSERT_TRUE(m.discover);
  EXPECT_EQ(m.discover->overrides.size(), 2u);
  // The icon of the first "code" entry is gone, which shows that the later entry replaces the
  // earlier one and is not merged into it.
  EXPECT_EQ(m.discover->overrides.at("code"), (DiscoverOverride{"Second", std::nullopt}));

  // Unknown keys are skipped with their values, repeated or not, at every level.
  Manifest skipped = parse_ok(
      with(R"("note":1,"note":{"a":[1,2]},"scan":{"depth":1,"depth":2,"paths":["p"]},)"
           R"("registry":{"hive":"HKCU","older_than_days":1,"keyPath":"k","older_than_days":2},)"
           R"("discover":{"overrides":{"a":{"x":1,"x":2,"label":"A"}}})"));
  EXPECT_EQ(skipped.scan.paths.size(), 1u);
  ASSERT_TRUE(skipped.registry && skipped.discover);
  EXPECT_EQ(skipped.registry->key_path, "k");
  EXPECT_EQ(skipped.discover->overrides.at("a").label, "A");
}

// The column is that of the last character of the offending value. "invalid type" means the wrong
// kind of value, "invalid value" a number of the right kind outside its range: 4294967296 is 2^32,
// one more than a u32 can hold. Names of variants are case-sensitive, so `PowerShell` is refused
// although `powershell` exists. A choice of two is worded "`a` or `b`", a longer one "one of".
INSTANTIATE_TEST_SUITE_P(
    WrongTypes, ManifestRefusal,
    ::testing::Values(
        Refusal{with(R"("scan":null)"),
                "invalid type: null, expected struct ScanSpec at line 1 column 48"},
        Refusal{with(R"("actions":null)"),
                "invalid type: null, expected a sequence at line 1 column 51"},
        Refusal{with(R"("category":null)"),
                "invalid type: null, expected a string at line 1 column 52"},
        Refusal{with(R"("builtin":null)"),
                "invalid type: null, expected a boolean at line 1 column 51"},
        Refusal{with(R"("scan":{"olderThanDays":-1})"),
                "invalid value: integer `-1`, expected u32 at line 1 column 63"},
        Refusal{with(R"("scan":{"olderThanDays":4294967296})"),
                "invalid value: integer `4294967296`, expected u32 at line 1 column 71"},
        Refusal{with(R"("scan":{"minSizeBytes":1.5})"),
                "invalid type: floating point `1.5`, expected u64 at line 1 column 63"},
        Refusal{R"({"id":"m","name":"M","engine":"PowerShell"})",
                "unknown variant `PowerShell`, expected one of `json`, `powershell`, `registry`, "
                "`duplicates`, `content`, `discover` at line 1 column 42"},
        Refusal{with(R"("safety":"unsafe")"),
                "unknown variant `unsafe`, expected one of `safe`, `review`, `risky` at line 1 "
                "column 54"},
        Refusal{with(R"("actions":[{"id":"a","label":"A","defaultClean":"some"}])"),
                "unknown variant `some`, expected one of `off`, `safe`, `all` at line 1 column 91"},
        Refusal{with(R"("scan":{"groupBy":"size"})"),
                "unknown variant `size`, expected `source` or `extension` at line 1 column 61"},
        Refusal{with(R"("duplicates":{"paths":["a",1]})"),
                "invalid type: integer `1`, expected a string at line 1 column 65"},
        Refusal{with(R"("content":{"paths":null,"pattern":"x"})"),
                "invalid type: null, expected a sequence at line 1 column 60"},
        Refusal{with(R"("discover":{"overrides":null})"),
                "invalid type: null, expected a map at line 1 column 65"}));

// Nesting is limited even inside an unknown key whose value is thrown away. The key and colon of
// `"deep":` fill columns 38 to 44, so the first bracket is at 45 and the 127th at 171. The outer
// object is the first level, which makes that bracket the 128th, where reading stops.
INSTANTIATE_TEST_SUITE_P(
    TextLevel, ManifestRefusal,
    ::testing::Values(
        // A byte-order mark is not skipped.
        Refusal{"\xEF\xBB\xBF" + with(""), "expected value at line 1 column 1"},
        Refusal{with("") + " x", "trailing characters at line 1 column 39"},
        Refusal{with(R"("deep":)" + std::string(127, '[') + std::string(127, ']')),
                "recursion limit exceeded at line 1 column 171"}));

TEST(ManifestRead, PositionsCountLinesAndColumns) {
  const std::string text =
      "{\n"
      "  \"id\": \"m\",\n"
      "  \"name\": \"M\",\n"
      "  \"engine\": \"json\",\n"
      "  \"scan\": {\n"
      "    \"olderThanDays\": \"thirty\"\n"
      "  }\n"
      "}\n";
  Result<Manifest> m = parse_manifest(text);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), "invalid type: string \"thirty\", expected u32 at line 6 column 29");
}

// `entry` is the JSON put into the paths list and `written` the JSON expected back. They differ
// where the writer adds nulls, reorders keys or drops unknown ones.
struct PathCase {
  std::string entry;
  PathSpec expected;
  std::string written;
};

class PathEntry : public ::testing::TestWithParam<PathCase> {};

// Goes through both directions in one pass: the entry is read into a record, and that record is
// written again.
TEST_P(PathEntry, ReadsAsPlainOrDetailedAndIsWrittenBack) {
  Manifest m = parse_ok(with(R"("scan":{"paths":[)" + GetParam().entry + "]}"));
  ASSERT_EQ(m.scan.paths.size(), 1u);
  EXPECT_EQ(m.scan.paths[0], GetParam().expected);
  const std::string out = serialize_manifest(m);
  // Only scan carries a paths list here, because the other rules are absent and written as null,
  // so the match can't come from another record. The closing bracket in the search text makes sure
  // that nothing follows the entry.
  EXPECT_NE(out.find(R"("paths":[)" + GetParam().written + "]"), std::string::npos) << out;
}

// The form is kept as well as the path: a string goes back to a string, and an object stays an
// object even when path is its only known member. Objects are written as path, group, icon
// whatever order they were read in, and the unknown `meaning` is lost.
INSTANTIATE_TEST_SUITE_P(Forms, PathEntry,
                         ::testing::Values(PathCase{R"("%TEMP%\\x")",
                                                    {PathSpec::Form::Plain, "%TEMP%\\x", {}, {}},
                                                    R"("%TEMP%\\x")"},
                                           PathCase{R"({"path":"C:\\a","meaning":42})",
                                                    {PathSpec::Form::Detailed, "C:\\a", {}, {}},
                                                    R"({"path":"C:\\a","group":null,"icon":null})"},
                                           PathCase{R"({"icon":"🧊","path":"p","group":"Temp"})",
                                                    {PathSpec::Form::Detailed, "p", "Temp", "🧊"},
                                                    R"({"path":"p","group":"Temp","icon":"🧊"})"},
                                           PathCase{R"({"path":"p","group":null})",
                                                    {PathSpec::Form::Detailed, "p", {}, {}},
                                                    R"({"path":"p","group":null,"icon":null})"}));

// The parameter is the raw JSON of one path entry.
class PathEntryRefusal : public ::testing::TestWithParam<std::string> {};

// The entry is refused as a whole, so the position is its end and not the place of the inner
// fault. For the entry 5 the text has 58 characters, and the column is 55.
TEST_P(PathEntryRefusal, FailsWithTheUntaggedMessageOnly) {
  const std::string text = with(R"("scan":{"paths":[)" + GetParam() + "]}");
  Result<Manifest> m = parse_manifest(text);
  ASSERT_FALSE(m.ok()) << GetParam();
  // The position is the end of the entry: the closing "]}}" follow it.
  const std::string column = std::to_string(text.size() - 3);
  EXPECT_EQ(m.error(),
            "data did not match any variant of untagged enum PathSpec at line 1 column " + column);
}

// The cause inside an entry is hidden: `{"path":7}` gives the general message and no "invalid
// type". Entries are also stricter than other records, since a repeated unknown key is refused
// here but skipped in scan or registry.
INSTANTIATE_TEST_SUITE_P(Shapes, PathEntryRefusal,
                         ::testing::Values("5", "null", R"(["p"])", R"({"group":"g"})",
                                           R"({"path":7})", R"({"path":"p","group":3})",
                                           R"({"path":"p","icon":["i"]})", "true",
                                           // Any repeated key, a skipped one included.
                                           R"({"path":"p","path":"q"})",
                                           R"({"path":"p","group":"g","group":null})",
                                           R"({"path":"p","note":1,"note":2})"));

// Fixes the complete text, so the key order and the mixed spelling, `older_than_days` beside
// `groupBy`, are part of the contract. A key is written even when its value is absent, so a
// consumer finds the same set of keys each time.
TEST(ManifestWrite, WritesEveryKeyInOrderWithNullForWhatIsAbsent) {
  EXPECT_EQ(serialize_manifest(parse_ok(with(""))),
            R"({"id":"m","name":"M","category":"","icon":null,"description":null,)"
            R"("safety":"safe","engine":"json","scan":{"paths":[],"include":[],"exclude":[],)"
            R"("older_than_days":null,"min_size_bytes":null,"recursive":null,"groupBy":"source"},)"
            R"("registry":null,"duplicates":null,"content":null,"discover":null,"when":null,)"
            R"("script":null,"actions":[],"builtin":false})");
}

// An empty `"when":{}` counts as present and is written as a record of nulls, unlike an absent
// one, which is written as a single null.
TEST(ManifestWrite, RuleRecordsCarryEveryKey) {
  Manifest m = parse_ok(
      with(R"("registry":{"hive":"HKCU","keyPath":"k"},"duplicates":{"paths":["d"]},)"
           R"("content":{"paths":["c"],"pattern":"x"},"discover":{"overrides":{"a":{"icon":"i"}}},)"
           R"("when":{},"actions":[{"id":"a","label":"A"}])"));
  const std::string out = serialize_manifest(m);
  for (
      const std::string part : {
          R"("registry":{"hive":"HKCU","keyPath":"k","recursive":false,"maxDepth":null,)"
          R"("valueNamePattern":null,"valueDataPattern":null,"olderThanDays":null,"returnKeys":null})",
          R"("duplicates":{"paths":["d"],"include":[],"exclude":[],"minSizeBytes":null,"maxFiles":null})",
          R"("content":{"paths":["c"],"include":[],"exclude":[],"pattern":"x","maxFileBytes":null,"maxFiles":null})",
          R"("discover":{"roots":[],"maxDepth":null,"cacheNames":[],"denySegments":[],)"
          R"("minSizeBytes":null,"overrides":{"a":{"label":null,"icon":"i"}}})",
          R"("when":{"pathExists":null,"registryKey":null,"processRunning":null})",
          R"("actions":[{"id":"a","label":"A","description":null,"defaultClean":"off"}])",
      }) {
    // Each record is searched for on its own, so one failure names the part that differs and the
    // remaining parts are still checked.
    EXPECT_NE(out.find(part), std::string::npos) << part << "\nin " << out;
  }
}

// The limits are given in camel case and group_by in snake case, the reverse of what is written.
// The reader takes both spellings, so the output can still be read back.
TEST(ManifestWrite, ScanLimitsAreWrittenUnderTheirSnakeCaseKeys) {
  const std::string out = serialize_manifest(parse_ok(with(
      R"("scan":{"olderThanDays":90,"minSizeBytes":104857600,"recursive":true,"group_by":"extension"})")));
  EXPECT_NE(
      out.find(
          R"("older_than_days":90,"min_size_bytes":104857600,"recursive":true,"groupBy":"extension")"),
      std::string::npos)
      << out;
}

// The raw string holds JSON escapes, not the characters themselves. Tab, quote, backslash and the
// control character must come out escaped again, while é stays as it is.
TEST(ManifestWrite, EscapesOnlyWhatJsonNeedsAndNeverWritesTheFolder) {
  Manifest m = parse_ok(with(R"("description":"tab\there \"q\" \\ \u0001 é")"));
  // The folder is set by hand because a manifest read from text has none, and without a value the
  // checks below would prove nothing.
  m.module_dir = "C:\\modules\\m";
  const std::string out = serialize_manifest(m);
  EXPECT_NE(out.find(R"("description":"tab\there \"q\" \\ \u0001 é")"), std::string::npos) << out;
  EXPECT_EQ(out.find("module_dir"), std::string::npos);
  // Looks for the value with its backslashes doubled, as JSON would write it, so the folder is
  // found even under a different key.
  EXPECT_EQ(out.find("C:\\\\modules"), std::string::npos);
}

// 18446744073709551615 is 2^64 - 1, the largest u64. It would lose digits if it passed through a
// floating point number. The paths mix a plain and a detailed entry, so both forms must survive in
// one list.
TEST(ManifestWrite, WhatIsWrittenReadsBackAsTheSameRecord) {
  Manifest m = parse_ok(with(
      R"("category":"Custom","icon":"🧹","safety":"risky","scan":{"paths":["a",{"path":"b","group":"G"}],)"
      R"("include":["*.log"],"exclude":["**/x"],"olderThanDays":3,"minSizeBytes":18446744073709551615,)"
      R"("recursive":false},"when":{"processRunning":"x"},"script":"scan.ps1","builtin":true,)"
      R"("actions":[{"id":"a","label":"A","description":"d","defaultClean":"all"}])"));
  EXPECT_EQ(parse_ok(serialize_manifest(m)), m);
}

// The two manifests differ only in their id, which is enough to show if the list changes their
// order. The separator is a bare comma, and an empty list gives "[]".
TEST(ManifestWrite, TheListIsACompactArray) {
  Manifest a = parse_ok(with(""));
  Manifest b = a;
  b.id = "n";
  EXPECT_EQ(serialize_manifest_list({}), "[]");
  EXPECT_EQ(serialize_manifest_list({a, b}),
            "[" + serialize_manifest(a) + "," + serialize_manifest(b) + "]");
}

}  // namespace
}  // namespace corvantix
