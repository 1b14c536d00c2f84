// The module statistics file in a private data folder, with a fixed clock so that the
// recorded times are exact.
#include "modules/module_meta.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "modules/catalogue_fixture.h"

namespace corvantix {
namespace {

// Records figures for modules and checks them in three views: the raw file text, the compact
// listing and the parsed table. Each test works in the data folder of its own fixture, and the
// clock in the shared context decides the time a recording carries. A recording keeps the entries
// already in the file, adds or replaces its own, and goes through a ".tmp" file that is then
// renamed. Tests that need a damaged or older file put its text in place with store() before they
// record or list.
class ModuleMetaFile : public ::testing::Test {
 protected:
  // The argument is in nanoseconds on top of a fixed second: 120'000'000 shows up as the .120 in
  // "07:08:09.120Z".
  ModuleMetaFile() { set_clock(testing::sample_instant(120'000'000)); }

  // Affects only recordings made after the call; entries already in the file keep their time.
  void set_clock(platform::TimePoint at) {
    fixture_.ctx().clock = std::make_unique<testing::FixedClock>(at);
  }
  platform::Context& ctx() { return fixture_.ctx(); }
  // Spelled out by hand and not taken from module_meta_path(), so that the first test can check
  // that function against it.
  std::string path() const { return fixture_.data_dir() + "\\history\\module_meta.json"; }
  // A file that can't be read gives "<missing>", so a comparison fails with a readable text.
  std::string stored() { return ctx().fs->read_file(path()).value_or("<missing>"); }
  // Creates the folder first, since it does not exist before the first recording. A failed ASSERT
  // here leaves only this helper; the calling test goes on.
  void store(const std::string& text) {
    ASSERT_TRUE(ctx().fs->create_directories(winpath::parent(path())).ok());
    ASSERT_TRUE(ctx().fs->write_file(path(), text).ok());
  }

  testing::CatalogueFixture fixture_;
};

TEST_F(ModuleMetaFile, LivesInTheHistoryFolderOfTheDataFolder) {
  EXPECT_EQ(module_meta_path(ctx()), path());
  // Asking for the path must not create the folder.
  EXPECT_FALSE(ctx().fs->exists(winpath::parent(path())));
}

TEST_F(ModuleMetaFile, TheFirstRecordingCreatesFolderAndFileInThePrettyForm) {
  // With no file yet the listing is an empty object, not an error.
  EXPECT_EQ(list_module_meta(ctx()), "{}");
  ASSERT_TRUE(record_module_meta(ctx(), "system-junk", 3, 600, 45).ok());
  EXPECT_EQ(stored(),
            "{\n"
            "  \"system-junk\": {\n"
            "    \"lastRunAt\": \"2024-03-05T07:08:09.120Z\",\n"
            "    \"lastItems\": 3,\n"
            "    \"lastBytes\": 600,\n"
            "    \"lastDurationMs\": 45\n"
            "  }\n"
            "}");
  EXPECT_EQ(list_module_meta(ctx()),
            R"({"system-junk":{"lastRunAt":"2024-03-05T07:08:09.120Z","lastItems":3,)"
            R"("lastBytes":600,"lastDurationMs":45}})");
  // The temporary file became the real one by the rename, so nothing may be left beside it.
  EXPECT_FALSE(ctx().fs->exists(path() + ".tmp"));
}

TEST_F(ModuleMetaFile, ASecondRecordingReplacesTheFiguresAndTimeAndKeepsOtherModules) {
  ASSERT_TRUE(record_module_meta(ctx(), "a", 1, 10, 100).ok());
  ASSERT_TRUE(record_module_meta(ctx(), "b", 2, 20, 200).ok());
  set_clock(testing::sample_instant(1'000'000'000));
  ASSERT_TRUE(record_module_meta(ctx(), "a", 4, 40, 400).ok());
  ModuleMetaTable table = read_module_meta(ctx(), path());
  ASSERT_EQ(table.size(), 2u);
  // The table keeps times in the precision of wire::TimePoint, so the expected instants are cast
  // to it before comparing.
  const auto t1 = std::chrono::time_point_cast<wire::TimePoint::duration>(
      testing::sample_instant(1'000'000'000));
  const auto t0 =
      std::chrono::time_point_cast<wire::TimePoint::duration>(testing::sample_instant(120'000'000));
  EXPECT_EQ(table["a"], (ModuleMeta{t1, 4, 40, 400}));
  // Still carries the first instant, because recording "a" again must not touch the time of "b".
  EXPECT_EQ(table["b"], (ModuleMeta{t0, 2, 20, 200}));
}

// The file is read all or nothing: one malformed entry makes the whole table empty, even beside a
// valid one. A key repeated inside an entry is such a fault, but a module id given twice is not,
// and its last entry counts. Offsets are converted to UTC: 09:08:09.5+02:00 is listed as
// 07:08:09.500Z.
TEST_F(ModuleMetaFile, StoredTextsListAsTheirTable) {
  struct Case {
    const char* what;
    std::string text;
    std::string listed;
  };
  const std::string entry = R"({"lastRunAt":"2024-03-05T07:08:09Z","lastItems":1,)"
                            R"("lastBytes":2,"lastDurationMs":3})";
  const Case cases[] = {
      {"white space only", " \n\t ", "{}"},
      {"an empty object", "{}", "{}"},
      {"a malformed entry", R"({"a":)" + entry + R"(,"b":{"lastItems":"5"}})", "{}"},
      {"a count out of range", R"({"a":{"lastItems":4294967296}})", "{}"},
      {"a negative count", R"({"a":{"lastBytes":-1}})", "{}"},
      {"a fractional count", R"({"a":{"lastDurationMs":1.5}})", "{}"},
      {"a time that is no date-time", R"({"a":{"lastRunAt":"yesterday"}})", "{}"},
      {"a key repeated inside an entry", R"({"a":{"lastItems":1,"lastItems":2}})", "{}"},
      {"an entry that is an array", R"({"a":[null,1,2,3]})", "{}"},
      {"a top level that is an array", "[" + entry + "]", "{}"},
      {"text after the object", "{\"a\":" + entry + "} x", "{}"},
      {"broken JSON", R"({"a":)", "{}"},
      {"bytes that are not UTF-8", "{\"a\xff\":" + entry + "}", "{}"},
      {"missing keys take their defaults", R"({"a":{"lastItems":7}})",
       R"({"a":{"lastRunAt":null,"lastItems":7,"lastBytes":0,"lastDurationMs":0}})"},
      {"unknown keys are ignored", R"({"a":{"lastItems":7,"colour":"red","lastRunAt":null}})",
       R"({"a":{"lastRunAt":null,"lastItems":7,"lastBytes":0,"lastDurationMs":0}})"},
      {"a numeric offset is listed as the same instant in UTC",
       R"({"a":{"lastRunAt":"2024-03-05T09:08:09.5+02:00"}})",
       R"({"a":{"lastRunAt":"2024-03-05T07:08:09.500Z","lastItems":0,"lastBytes":0,)"
       R"("lastDurationMs":0}})"},
      {"a module id given twice keeps its last entry",
       R"({"a":{"lastItems":1},"a":{"lastItems":2}})",
       R"({"a":{"lastRunAt":null,"lastItems":2,"lastBytes":0,"lastDurationMs":0}})"},
  };
  for (const Case& c : cases) {
    // Adds the name of the case to a failure; otherwise only the two texts would be shown.
    SCOPED_TRACE(c.what);
    store(c.text);
    EXPECT_EQ(list_module_meta(ctx()), c.listed);
  }
}

// "old" is valid by itself but is lost with the rest, because recording starts from the table as
// read, and that is empty here.
TEST_F(ModuleMetaFile, AnUnreadableFileIsReplacedByOneWithTheNewEntryOnly) {
  store(R"({"old":{"lastItems":1},"bad":{"lastItems":"many"}})");
  ASSERT_TRUE(record_module_meta(ctx(), "new", 5, 50, 500).ok());
  ModuleMetaTable table = read_module_meta(ctx(), path());
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.begin()->first, "new");
}

TEST_F(ModuleMetaFile, AnEntryWithoutATimeKeepsNullWhenOthersAreRecorded) {
  store(R"({"old":{"lastItems":1,"lastBytes":9}})");
  ASSERT_TRUE(record_module_meta(ctx(), "new", 5, 50, 500).ok());
  const ModuleMetaTable table = read_module_meta(ctx(), path());
  ASSERT_EQ(table.count("old"), 1u);
  // The duration was missing in the stored text and reads as 0, while the absent time stays empty
  // and is not filled from the clock.
  EXPECT_EQ(table.at("old"), (ModuleMeta{std::nullopt, 1, 9, 0}));
  EXPECT_NE(stored().find("\"lastRunAt\": null"), std::string::npos) << stored();
}

TEST_F(ModuleMetaFile, AFailedRenameKeepsTheOldFileAndLeavesTheTemporaryOne) {
  // A folder where the file belongs cannot be replaced by a file.
  ASSERT_TRUE(ctx().fs->create_directories(path() + "\\occupied").ok());
  Status failed = record_module_meta(ctx(), "a", 1, 1, 1);
  ASSERT_FALSE(failed.ok());
  // rfind with position 0 tests for a prefix: it finds the text at the start or not at all.
  EXPECT_EQ(failed.error().rfind("rename: ", 0), 0u) << failed.error();
  EXPECT_TRUE(ctx().fs->exists(path() + ".tmp"));

  // Clears the way for a second recording, which must succeed although the old temporary file
  // still lies there.
  ASSERT_TRUE(ctx().fs->remove_all(path()).ok());
  ASSERT_TRUE(record_module_meta(ctx(), "b", 2, 2, 2).ok());
  EXPECT_FALSE(ctx().fs->exists(path() + ".tmp"));
  const ModuleMetaTable table = read_module_meta(ctx(), path());
  ASSERT_EQ(table.size(), 1u);
  // "a" never reached the real file. Its figures in the leftover temporary file must not be picked
  // up.
  EXPECT_EQ(table.begin()->first, "b");
}

TEST_F(ModuleMetaFile, AFolderThatCannotBeCreatedFailsWithTheSystemText) {
  // A file where the "history" folder belongs.
  ASSERT_TRUE(ctx().fs->create_directories(fixture_.data_dir()).ok());
  ASSERT_TRUE(ctx().fs->write_file(winpath::parent(path()), "not a folder").ok());
  Status failed = record_module_meta(ctx(), "a", 1, 1, 1);
  ASSERT_FALSE(failed.ok());
  // The system's text alone, with none of the later steps' prefixes.
  EXPECT_NE(failed.error().rfind("open tmp: ", 0), 0u) << failed.error();
  EXPECT_NE(failed.error().rfind("rename: ", 0), 0u) << failed.error();
  // Looks only for the start of the suffix, so the test does not depend on a particular error
  // number.
  EXPECT_NE(failed.error().find(" (os error "), std::string::npos) << failed.error();
}

// A recording reads the table, changes it and writes it back. If two of them overlapped, the later
// write would drop the entry of the other. Eight threads with five rounds make 40 recordings under
// eight ids, so exactly eight entries must remain.
TEST_F(ModuleMetaFile, RecordingsThatEndTogetherAllKeepTheirEntries) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] {
      for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(record_module_meta(ctx(), "module-" + std::to_string(t), 1, 1, 1).ok());
      }
    });
  }
  // All threads must end before the file is read, or the count could miss entries still to be
  // written.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(read_module_meta(ctx(), path()).size(), 8u);
}

}  // namespace
}  // namespace corvantix
