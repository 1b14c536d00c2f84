// The scan history file: recording within its capacity, lenient reading, listing the
// newest runs, clearing, and appends at the same moment keeping both runs.
#include "cleanup/scan_history.h"

#include <gtest/gtest.h>

#include <thread>

#include "cleanup/cleanup_fixture.h"

namespace corvantix::cleanup {
namespace {

using testing::CleanupRoot;
using testing::InProcessLocks;

// Checks the scan history through its append, read, list and delete calls, with one JSON line per
// run. Test runs are built from a single number that comes back as modules_run, so lost or
// reordered runs show up in a plain list of numbers; number 3 gives the time 07:08:12.120, 6 items
// and 3000 bytes. Tests either append under the shared in-process locks or put hand-made text into
// the file to control what the reader meets.
ScanRun run_number(std::uint32_t n, std::string source = "smart") {
  ScanRun run;
  run.ts = wire::parse_time("2024-03-05T07:08:09.120Z").value() + std::chrono::seconds(n);
  run.modules_run = n;
  run.total_items = 2 * n;
  run.total_bytes = 1000ull * n;
  run.deleted_items = n;
  run.deleted_bytes = 500ull * n;
  run.duration_ms = 7;
  run.source = std::move(source);
  return run;
}

class ScanHistory : public ::testing::Test {
 protected:
  // Spelled out here and not taken from scan_history_path, so that the function can be checked
  // against it.
  std::string file() { return root_.path("Local\\Corvantix\\history\\scans.jsonl"); }
  std::vector<std::uint32_t> numbers(const std::vector<ScanRun>& runs) {
    std::vector<std::uint32_t> out;
    for (const auto& r : runs) out.push_back(r.modules_run);
    return out;
  }
  // The folder is created first because no append may have made it yet. A failed ASSERT returns
  // from this helper only, not from the calling test, and needs the void return type.
  void put(const std::string& content) {
    ASSERT_TRUE(root_.ctx().fs->create_directories(winpath::parent(file())));
    ASSERT_TRUE(root_.ctx().fs->write_file(file(), content));
  }

  CleanupRoot root_;
  InProcessLocks locks_;
};

TEST_F(ScanHistory, ARunIsOneCompactLineInUtcWithZ) {
  EXPECT_EQ(scan_history_path(root_.ctx()), file());
  ASSERT_TRUE(append_scan_run(root_.ctx(), locks_, run_number(3)));
  // Compared as text, so the key order, the lack of spaces, the milliseconds and the single line
  // feed at the end are all fixed.
  EXPECT_EQ(
      root_.ctx().fs->read_file(file()).value(),
      R"({"ts":"2024-03-05T07:08:12.120Z","modulesRun":3,"totalItems":6,"totalBytes":3000,"deletedItems":3,"deletedBytes":1500,"durationMs":7,"source":"smart"})"
      "\n");
  // One append takes one lock, named after the history file, so writers of the same file wait for
  // each other.
  EXPECT_EQ(locks_.acquired(), std::vector<std::string>{file()});
}

TEST_F(ScanHistory, ReadingTakesAnyOffsetAndAMissingSourceAndRefusesBadRecords) {
  // 09:08:12 at +02:00 is the same instant as 07:08:12Z. The record also has an unknown key, no
  // source and a CR LF ending, and is still accepted.
  const std::string good =
      R"({"ts":"2024-03-05T09:08:12+02:00","modulesRun":1,"totalItems":0,"totalBytes":0,"deletedItems":0,"deletedBytes":0,"durationMs":0,"extra":true})";
  // The lines refused here have an unreadable time, a count of 4294967296 (one more than 32 bits
  // hold), no durationMs, a null source, only blanks, or a byte that is not UTF-8. A source may be
  // missing but not null. The last line has no line feed and still counts.
  put(good + "\r\n" +
      R"({"ts":"yesterday","modulesRun":2,"totalItems":0,"totalBytes":0,"deletedItems":0,"deletedBytes":0,"durationMs":0})"
      "\n" +
      R"({"ts":"2024-03-05T07:08:12Z","modulesRun":4294967296,"totalItems":0,"totalBytes":0,"deletedItems":0,"deletedBytes":0,"durationMs":0})"
      "\n" +
      R"({"ts":"2024-03-05T07:08:12Z","modulesRun":3,"totalItems":0,"totalBytes":0,"deletedItems":0,"deletedBytes":0})"
      "\n" +
      R"({"ts":"2024-03-05T07:08:12Z","modulesRun":4,"totalItems":0,"totalBytes":0,"deletedItems":0,"deletedBytes":0,"durationMs":0,"source":null})"
      "\n" +
      "   \n" + "{\"bad utf-8 \xff\"}\n" +
      R"({"ts":"2024-03-05T07:08:13Z","modulesRun":5,"totalItems":0,"totalBytes":0,"deletedItems":0,"deletedBytes":0,"durationMs":0,"source":"pipeline:p"})");
  const std::vector<ScanRun> runs = read_scan_history(root_.ctx(), file());
  // A damaged line costs only itself: the run after it is still read.
  EXPECT_EQ(numbers(runs), (std::vector<std::uint32_t>{1, 5}));
  // Writing the run back shows what reading made of it: the time in UTC without a fraction, an
  // empty source, and the unknown key gone.
  EXPECT_EQ(
      serialize_scan_run(runs[0]),
      R"({"ts":"2024-03-05T07:08:12Z","modulesRun":1,"totalItems":0,"totalBytes":0,"deletedItems":0,"deletedBytes":0,"durationMs":0,"source":""})");

  // The next append writes back only the runs that were read.
  ASSERT_TRUE(append_scan_run(root_.ctx(), locks_, run_number(6)));
  EXPECT_EQ(numbers(read_scan_history(root_.ctx(), file())), (std::vector<std::uint32_t>{1, 5, 6}));
}

TEST_F(ScanHistory, AppendsKeepTheNewest200) {
  std::string hand_made;
  // The file is filled directly, since appending would trim it and never let it grow past its
  // capacity.
  for (std::uint32_t n = 1; n <= 250; ++n) hand_made += serialize_scan_run(run_number(n)) + "\n";
  put(hand_made);
  ASSERT_TRUE(append_scan_run(root_.ctx(), locks_, run_number(251)));
  const std::vector<ScanRun> runs = read_scan_history(root_.ctx(), file());
  ASSERT_EQ(runs.size(), kScanHistoryCapacity);
  // The append makes 251 runs, of which the oldest 51 are dropped, so 52 comes first.
  EXPECT_EQ(runs.front().modules_run, 52u);
  EXPECT_EQ(runs.back().modules_run, 251u);
  EXPECT_FALSE(root_.ctx().fs->exists(file() + ".tmp"));
}

TEST_F(ScanHistory, ListingGivesTheNewestRunsOldestFirst) {
  for (std::uint32_t n = 1; n <= 5; ++n)
    ASSERT_TRUE(append_scan_run(root_.ctx(), locks_, run_number(n)));
  struct Case {
    std::uint64_t limit;
    std::vector<std::uint32_t> want;
  };
  // A limit of 3 skips runs 1 and 2 but keeps the file's order. Zero means no runs, not unlimited,
  // and a limit above the number of runs returns them all.
  for (const Case& c : {Case{3, {3, 4, 5}}, Case{0, {}}, Case{200, {1, 2, 3, 4, 5}}}) {
    EXPECT_EQ(numbers(list_scan_runs(root_.ctx(), c.limit)), c.want) << c.limit;
  }
}

TEST_F(ScanHistory, ClearingDeletesTheFileAndIsNoErrorWithout) {
  EXPECT_TRUE(delete_scan_history(root_.ctx()));
  ASSERT_TRUE(append_scan_run(root_.ctx(), locks_, run_number(1)));
  // A neighbour in the same folder shows that clearing removes the history file alone and not its
  // folder.
  root_.write("Local\\Corvantix\\history\\module_meta.json", "{}");
  ASSERT_TRUE(delete_scan_history(root_.ctx()));
  EXPECT_FALSE(root_.ctx().fs->exists(file()));
  EXPECT_TRUE(root_.ctx().fs->exists(root_.path("Local\\Corvantix\\history\\module_meta.json")));
  EXPECT_TRUE(list_scan_runs(root_.ctx(), 200).empty());
  ASSERT_TRUE(append_scan_run(root_.ctx(), locks_, run_number(2)));
  EXPECT_EQ(numbers(list_scan_runs(root_.ctx(), 200)), std::vector<std::uint32_t>{2});
}

TEST_F(ScanHistory, AppendsAtTheSameMomentKeepEveryRun) {
  // Two writers of 40 make 80 runs, well below the capacity of 200, so trimming cannot account for
  // a missing run.
  constexpr std::uint32_t kEach = 40;
  auto writer = [&](std::uint32_t base) {
    for (std::uint32_t i = 0; i < kEach; ++i) {
      EXPECT_TRUE(append_scan_run(root_.ctx(), locks_, run_number(base + i)));
    }
  };
  // Each append rewrites the file from the runs it has read, so without the common lock one thread
  // could overwrite a run the other had just added. The bases 0 and 1000 keep the numbers
  // distinct.
  std::thread a(writer, 0), b(writer, 1000);
  a.join();
  b.join();
  const std::vector<ScanRun> runs = read_scan_history(root_.ctx(), file());
  EXPECT_EQ(runs.size(), 2 * kEach);
}

TEST_F(ScanHistory, AFolderThatCannotBeCreatedIsTheSystemText) {
  // A file takes the name of a folder on the history path, so creating the folders below it must
  // fail.
  root_.write("Local\\Corvantix", "a file where the data folder should be");
  Status appended = append_scan_run(root_.ctx(), locks_, run_number(1));
  ASSERT_FALSE(appended);
  // Only the error number's marker is looked for, because the system's wording varies with
  // platform and language.
  EXPECT_NE(appended.error().find("(os error "), std::string::npos) << appended.error();
}

}  // namespace
}  // namespace corvantix::cleanup
