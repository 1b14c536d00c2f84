// Task and result files: the bytes every writer makes, what the strict task reader and
// the lenient result reader accept and refuse, and the names of the files.
#include "elevated/task_files.h"

#include <gtest/gtest.h>

#include <set>

#include "core/winpath.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::elevated {
namespace {

// Requests and responses are compared with literal JSON, so a change in key order, escaping or
// defaults shows up as a failed test. The request reader refuses unknown keys while the response
// reader skips them; both refuse missing fields, wrong types, array forms and trailing text.
// Neither reader judges the version number, which is left to the code that uses the parsed value.
// Most tests walk a table of cases and assert success or failure before they touch the value or
// the error. The last test covers the file names, where both result paths are derived from the
// task path.
TEST(ElevatedTaskFile, TheBatchOfADriverRemovalAndAServiceIsWrittenByteForByte) {
  // The version is not set here, so the 2 in the expected text comes from the default of the
  // struct.
  ElevatedRequest request;
  request.tasks = {RemoveDriver{"oem12.inf", false}, SetServiceEnabled{"Spooler", true}};
  EXPECT_EQ(serialize_elevated_request(request),
            R"({"version":2,"tasks":[{"kind":"removeDriver","published_name":"oem12.inf",)"
            R"("force":false},{"kind":"setServiceEnabled","service_name":"Spooler",)"
            R"("enabled":true}]})");
}

TEST(ElevatedTaskFile, EveryKindIsWrittenWithKindFirstAndReadsBackUnchanged) {
  // Only the artifact and the record limit are set; the expected text shows that the other members
  // are still written, as null, false or the default timeout of 30000.
  forensics::ForensicReadRequest forensic;
  forensic.artifact_id = "usb";
  forensic.limits.max_records = 100;
  struct Case {
    ElevatedTask task;
    std::string json;
  };
  const Case cases[] = {
      {CreateRestorePoint{"Before \"x\"\\\ny \u00e9"},
       R"({"kind":"createRestorePoint","description":"Before \"x\"\\\ny )"
       "\u00e9\"}"},
      {RemoveAppxAllUsers{"xbox"}, R"({"kind":"removeAppxAllUsers","bloatware_id":"xbox"})"},
      {SetPrivacyToggle{"telemetry", true},
       R"({"kind":"setPrivacyToggle","id":"telemetry","harden":true})"},
      {SetServiceEnabled{"Spooler", false},
       R"({"kind":"setServiceEnabled","service_name":"Spooler","enabled":false})"},
      {CompactDiskImage{"C:\\vm\\disk.vhdx"},
       R"({"kind":"compactDiskImage","path":"C:\\vm\\disk.vhdx"})"},
      {RemoveDriver{"oem3.inf", true},
       R"({"kind":"removeDriver","published_name":"oem3.inf","force":true})"},
      {RemovePnpDevice{"USB\\VID_1&PID_2\\3"},
       R"({"kind":"removePnpDevice","instance_id":"USB\\VID_1&PID_2\\3"})"},
      {RunMaintenanceTask{"sfc-scan"}, R"({"kind":"runMaintenanceTask","id":"sfc-scan"})"},
      {RunHealthShell{"cmd /c start \"\" cmd /k chkdsk C:"},
       R"({"kind":"runHealthShell","target":"cmd /c start \"\" cmd /k chkdsk C:"})"},
      {SetTweak{"menu-delay", false}, R"({"kind":"setTweak","id":"menu-delay","apply":false})"},
      {ReadForensic{forensic},
       R"({"kind":"readForensic","request":{"artifactId":"usb","query":{"since":null,)"
       R"("until":null,"includeUndated":false,"scope":null},"limits":{"maxRecords":100,)"
       R"("timeoutMs":30000},"cursor":null}})"},
      {RemoveLanguagePack{"zh-Hant-TW"}, R"({"kind":"removeLanguagePack","code":"zh-Hant-TW"})"},
  };
  // A kind added to all_task_kinds() without a row here stops the test, so a new task cannot go
  // without a pinned format.
  ASSERT_EQ(std::size(cases), all_task_kinds().size());
  for (const Case& c : cases) {
    // The expected text spells the version as 2, so raising the constant fails every row until the
    // literals are changed too.
    ElevatedRequest request{ELEVATED_PROTOCOL_VERSION, {c.task}};
    const std::string text = serialize_elevated_request(request);
    EXPECT_EQ(text, R"({"version":2,"tasks":[)" + c.json + "]}") << task_kind(c.task);
    auto back = deserialize_elevated_request(text);
    // The assertion leaves the test on failure, so the dereference below is reached only with a
    // value.
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, request) << task_kind(c.task);
  }
}

TEST(ElevatedTaskFile, AnEmptyBatchHasAnEmptyTaskArray) {
  // The array is written even when it is empty, since the reader treats a missing "tasks" as an
  // error.
  EXPECT_EQ(serialize_elevated_request({}), R"({"version":2,"tasks":[]})");
}

TEST(ElevatedTaskFile, TheReaderTakesKindAtAnyPositionAndAnyVersionNumber) {
  struct Case {
    const char* label;
    std::string text;
    ElevatedRequest expected;
  };
  // The kind decides which fields are allowed, yet it may come after them, so the reader cannot
  // depend on seeing it first. The order of the two top-level keys is free as well. Version
  // 4294967295 is the largest 32-bit value and passes; one more is refused in the next test.
  const Case cases[] = {
      {"kind after the fields",
       R"({"version":2,"tasks":[{"published_name":"oem1.inf","force":true,"kind":"removeDriver"}]})",
       {2, {RemoveDriver{"oem1.inf", true}}}},
      {"kind between the fields",
       R"({"tasks":[{"id":"a","kind":"setTweak","apply":false}],"version":2})",
       {2, {SetTweak{"a", false}}}},
      {"white space around", " \n{\"version\":1,\"tasks\":[]}\r\n\t", {1, {}}},
      {"the widest version", R"({"version":4294967295,"tasks":[]})", {4294967295u, {}}},
  };
  for (const Case& c : cases) {
    auto read = deserialize_elevated_request(c.text);
    ASSERT_TRUE(read) << c.label << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.label;
  }
}

TEST(ElevatedTaskFile, TheReaderRefuses) {
  struct Case {
    const char* label;
    std::string text;
    std::string error;
  };
  // This prefix is 22 characters long, so the first task begins at column 23 in the expected
  // messages.
  const std::string head = R"({"version":2,"tasks":[)";
  // Columns count from 1 and point at the last character of what was refused. For the tag in
  // another letter case, 22 for the prefix, 8 for {"kind": and 14 for the quoted tag give 44. A
  // missing field is reported at the closing brace and a refused array at its closing bracket, as
  // in 22 + 16 = 38 for the task given as an array. Errors from the nested forensic reader also
  // count from the start of the whole file, hence column 100.
  const Case cases[] = {
      {"a tag in another letter case",
       head + R"({"kind":"RemoveDriver","published_name":"oem1.inf","force":true}]})",
       "unknown variant `RemoveDriver`, expected one of `createRestorePoint`, "
       "`removeAppxAllUsers`, `setPrivacyToggle`, `setServiceEnabled`, `compactDiskImage`, "
       "`removeDriver`, `removePnpDevice`, `runMaintenanceTask`, `runHealthShell`, `setTweak`, "
       "`readForensic`, `removeLanguagePack` at line 1 column 44"},
      {"a missing boolean is never filled in",
       head + R"({"kind":"removeDriver","published_name":"oem1.inf"}]})",
       "missing field `force` at line 1 column 73"},
      {"a boolean given as a string",
       head + R"({"kind":"removeDriver","published_name":"oem1.inf","force":"true"}]})",
       "invalid type: string \"true\", expected a boolean at line 1 column 87"},
      {"a key of another kind",
       head + R"({"kind":"removePnpDevice","instance_id":"X","force":true}]})",
       "unknown field `force`, expected `instance_id` at line 1 column 73"},
      {"no kind", head + R"({"instance_id":"X"}]})", "missing field `kind` at line 1 column 41"},
      {"kind that is no string", head + R"({"kind":6,"instance_id":"X"}]})",
       "invalid type: integer `6`, expected a string at line 1 column 31"},
      {"a task that is no object", head + R"(["removeDriver"]]})",
       "invalid type: sequence, expected struct ElevatedTask at line 1 column 38"},
      {"an extra key at the top", R"({"version":2,"tasks":[],"by":"me"})",
       "unknown field `by`, expected `version` or `tasks` at line 1 column 28"},
      {"no tasks", R"({"version":2})", "missing field `tasks` at line 1 column 13"},
      {"a negative version", R"({"version":-2,"tasks":[]})",
       "invalid value: integer `-2`, expected u32 at line 1 column 13"},
      {"a version beyond 32 bits", R"({"version":4294967296,"tasks":[]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {"a forensic request that its own reader refuses",
       head +
           R"({"kind":"readForensic","request":{"artifactId":"usb","limits":{"maxRecords":-1}}}]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 100"},
      {"a forensic request with a key it does not define",
       head + R"({"kind":"readForensic","request":{"artifactId":"usb","by":"me"}}]})",
       "unknown field `by`, expected one of `artifactId`, `query`, `limits`, `cursor` at line 1 "
       "column 79"},
      {"the array form of the file", R"([2,[]])",
       "invalid type: sequence, expected struct ElevatedRequest at line 1 column 6"},
      {"anything after the object", R"({"version":2,"tasks":[]} x)",
       "trailing characters at line 1 column 26"},
  };
  for (const Case& c : cases) {
    auto read = deserialize_elevated_request(c.text);
    // Reading error() is valid only on a failed result, so an accepted text has to end the test
    // here.
    ASSERT_FALSE(read) << c.label;
    EXPECT_EQ(read.error(), c.error) << c.label;
  }
}

TEST(ElevatedResultFile, TheReaderSkipsUnknownKeysAndJudgesNeitherVersionNorCount) {
  struct Case {
    const char* label;
    std::string text;
    ElevatedResponse expected;
  };
  // Unknown keys are skipped with their whole value, nested arrays and objects included. A result
  // knows nothing of the number of tasks that were asked for, so an empty list under version 3
  // still reads.
  const Case cases[] = {
      {"as written",
       R"({"version":2,"results":[{"ok":true,"message":"Removed"}]})",
       {2, {{true, "Removed"}}}},
      {"extra keys at the top and in a result",
       R"({"took":5,"version":2,"results":[{"message":"m","why":[1,{"a":null}],"ok":false}],"x":{}})",
       {2, {{false, "m"}}}},
      {"another version", R"({"version":3,"results":[]})", {3, {}}},
      {"white space after", "{\"version\":2,\"results\":[]}\n ", {2, {}}},
  };
  for (const Case& c : cases) {
    auto read = deserialize_elevated_response(c.text);
    ASSERT_TRUE(read) << c.label << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.label;
  }
}

TEST(ElevatedResultFile, TheReaderRefuses) {
  struct Case {
    const char* label;
    std::string text;
    std::string error;
  };
  // Leniency ends at the known fields: a result needs both "ok" and "message", and the number 1
  // does not pass as true. Empty input is reported at column 0, as no character was read.
  const Case cases[] = {
      {"anything after the object", R"({"version":2,"results":[]}])",
       "trailing characters at line 1 column 27"},
      {"a result without message", R"({"version":2,"results":[{"ok":true}]})",
       "missing field `message` at line 1 column 35"},
      {"ok as a number", R"({"version":2,"results":[{"ok":1,"message":""}]})",
       "invalid type: integer `1`, expected a boolean at line 1 column 31"},
      {"no results", R"({"version":2})", "missing field `results` at line 1 column 13"},
      {"a result in array form", R"({"version":2,"results":[[true,"m"]]})",
       "invalid type: sequence, expected struct ElevatedResult at line 1 column 34"},
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    auto read = deserialize_elevated_response(c.text);
    ASSERT_FALSE(read) << c.label;
    EXPECT_EQ(read.error(), c.error) << c.label;
  }
}

TEST(ElevatedResultFile, TheWriterPutsOkBeforeMessage) {
  // The expected text is a raw string, so \n in it is a backslash and an n, the escaped form of
  // the line feed in the message.
  EXPECT_EQ(serialize_elevated_response({2, {{true, "a"}, {false, "b\n"}}}),
            R"({"version":2,"results":[{"ok":true,"message":"a"},{"ok":false,"message":"b\n"}]})");
}

TEST(ElevatedFilePaths, EachTaskPathIsNewInTheTemporaryFolderAndTheResultPathsFollowIt) {
  testing::TempRoot root;
  // If the folder lookup fails, "?" makes the parent comparison below fail instead of reading an
  // absent value.
  const std::string temp = root.ctx().folders->path(platform::KnownFolder::Temp).value_or("?");
  // Both rounds must add a new path; a repeated name would leave the set with one entry.
  std::set<std::string> seen;
  for (int i = 0; i < 2; ++i) {
    auto path = new_elevated_task_path(root.ctx());
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(winpath::parent(*path), temp);
    const std::string name = winpath::file_name(*path);
    // Prefix, UUID and extension make 56 characters. This is asserted first because the substr and
    // the two index reads below rely on the length.
    ASSERT_EQ(name.size(), 15u + 36u + 5u) << name;
    EXPECT_TRUE(name.starts_with("corvantix-elev-")) << name;
    EXPECT_TRUE(name.ends_with(".json")) << name;
    // A UUID has groups of 8, 4, 4, 4 and 12 digits with dashes between them. Index 14 is
    // therefore the first digit of the third group and index 19 the first of the fourth.
    const std::string uuid = name.substr(15, 36);
    EXPECT_EQ(uuid[14], '4') << uuid;                                          // version 4
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;  // variant 10
    seen.insert(*path);
    // Only a name is made; creating the file is left to the caller.
    EXPECT_FALSE(root.ctx().fs->exists(*path));
  }
  EXPECT_EQ(seen.size(), 2u);
  // Suffixes are added to the full name and .json is kept, so both files lie beside the task file
  // and can be found from its path alone.
  EXPECT_EQ(elevated_result_path("C:\\T\\a.json"), "C:\\T\\a.json.result");
  EXPECT_EQ(elevated_temp_result_path("C:\\T\\a.json"), "C:\\T\\a.json.result.tmp");
}

}  // namespace
}  // namespace corvantix::elevated
