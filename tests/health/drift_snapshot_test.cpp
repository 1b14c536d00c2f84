// Drift snapshots over a real drift folder: the listing of a folder holding snapshots,
// stray JSON files and broken ones; comparisons; the refusals of the delete; a snapshot
// taken from fake listings and the fake PowerShell, written in its exact file form.
#include "health/drift_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "common/data_dir.h"
#include "common/fake_ports.h"
#include "core/winpath.h"
#include "health/utc_stamp.h"
#include "support/fake_powershell.h"
#include "support/private_data_folder.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::health {
namespace {

using ::testing::ElementsAre;

// Startup, services and tasks are fixed at 1, 0 and 1 lines, so differences between two of these
// come from the apps and drivers alone. The unknown key "extra" must not stop the decoding.
std::string snapshot_json(const std::string& stamp, const std::string& apps,
                          const std::string& drivers = "[]") {
  return R"({"timestamp":")" + stamp + R"(","apps":)" + apps +
         R"(,"startup":["Updater|HKCU Run|u.exe"],"services":[],"tasks":["\\T|Ready|me"],)" +
         R"("drivers":)" + drivers + R"(,"extra":{"ignored":true}})";
}

class DriftFolder : public ::testing::Test {
 protected:
  // The private data folder has to be set up first, because the path of the drift folder is
  // derived from the context afterwards.
  void SetUp() override {
    testing::use_private_data_folder(root_);
    folder_ = drift_folder_path(root_.ctx());
    ASSERT_TRUE(root_.ctx().fs->create_directories(folder_));
    put("snap-2026-12-14T16-04-07Z.json",
        snapshot_json("2026-12-14T16:04:07Z", R"(["Zoom|Zoom Inc|6.2","Git||"])"));
    put("snap-2026-12-15T08-00-00Z.json",
        snapshot_json("2026-12-15T08:00:00Z", R"(["Zoom|Zoom Inc|6.3","Git||","Git||"])",
                      R"(["oem3.inf|nv.inf|NVIDIA"])"));
    // A complete snapshot under a name that the program would not give it; it is listed all the
    // same, because the content decides.
    put("notes.json", snapshot_json("2026-12-01T00:00:00Z", "[]"));
    // From here on no file may be listed: one lacks the drivers, one ends in upper-case .JSON, one
    // is cut off and one is a .txt with valid content. Their stamps are newer than the listed
    // ones, so a wrongly listed file would show up at the top.
    put("no-drivers.json",
        R"({"timestamp":"2026-12-16T00:00:00Z","apps":[],"startup":[],"services":[],"tasks":[]})");
    put("snap-x.JSON", snapshot_json("2026-12-17T00:00:00Z", "[]"));
    put("broken.json", R"({"timestamp":"2026-12-18T00:00:00Z","apps":[)");
    put("readme.txt", snapshot_json("2026-12-19T00:00:00Z", "[]"));
  }
  std::string put(const std::string& name, const std::string& text) {
    const std::string path = winpath::join(folder_, name);
    // EXPECT and not ASSERT, since a fatal check can only be used in a function that returns void.
    EXPECT_TRUE(root_.ctx().fs->write_file(path, text));
    return path;
  }
  // Only builds the path, so it also serves for files that do not exist.
  std::string at(const std::string& name) const { return winpath::join(folder_, name); }

  testing::TempRoot root_;
  std::string folder_;
};

TEST_F(DriftFolder, ListsEveryLowerCaseJsonFileThatDecodesNewestFirst) {
  EXPECT_EQ(folder_, winpath::join(data_dir_or_fallback(root_.ctx()), "drift"));
  const std::vector<DriftSnapshotSummary> listed = list_drift_snapshots(root_.ctx());
  // The five numbers count apps, startup, services, tasks and drivers. They count lines as stored:
  // the snapshot with "Git||" twice has 3 apps, although a comparison treats the two as one.
  EXPECT_THAT(
      listed,
      ElementsAre(DriftSnapshotSummary{"2026-12-15T08:00:00Z", at("snap-2026-12-15T08-00-00Z.json"),
                                       3, 1, 0, 1, 1},
                  DriftSnapshotSummary{"2026-12-14T16:04:07Z", at("snap-2026-12-14T16-04-07Z.json"),
                                       2, 1, 0, 1, 0},
                  DriftSnapshotSummary{"2026-12-01T00:00:00Z", at("notes.json"), 0, 1, 0, 1, 0}));
}

TEST_F(DriftFolder, NoFolderYetListsNothing) {
  // The folder is made when a snapshot is taken, so a missing one is the normal first state and
  // gives an empty list.
  ASSERT_TRUE(root_.ctx().fs->remove_all(folder_));
  EXPECT_TRUE(list_drift_snapshots(root_.ctx()).empty());
}

TEST_F(DriftFolder, ComparesAsSetsOfLinesPerCategory) {
  const std::string older = at("snap-2026-12-14T16-04-07Z.json");
  const std::string newer = at("snap-2026-12-15T08-00-00Z.json");

  // Comparing a snapshot with itself leaves all ten lists empty, and the encoded form shows that
  // empty lists are written out and not dropped.
  const std::optional<DriftDiff> same = diff_drift_snapshots(root_.ctx(), newer, newer);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(wire::encode(*same),
            R"({"before":"2026-12-15T08:00:00Z","after":"2026-12-15T08:00:00Z",)"
            R"("appsAdded":[],"appsRemoved":[],"startupAdded":[],"startupRemoved":[],)"
            R"("servicesAdded":[],"servicesRemoved":[],"tasksAdded":[],"tasksRemoved":[],)"
            R"("driversAdded":[],"driversRemoved":[]})");

  // A version change is one removed and one added line; a line listed twice counts once.
  const std::optional<DriftDiff> changed = diff_drift_snapshots(root_.ctx(), older, newer);
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->before, "2026-12-14T16:04:07Z");
  EXPECT_EQ(changed->after, "2026-12-15T08:00:00Z");
  // "Zoom|Zoom Inc|6.2" and "Zoom|Zoom Inc|6.3" are different lines, so the update shows on both
  // sides. "Git||" is once in the older and twice in the newer snapshot and shows on neither.
  EXPECT_THAT(changed->apps_added, ElementsAre("Zoom|Zoom Inc|6.3"));
  EXPECT_THAT(changed->apps_removed, ElementsAre("Zoom|Zoom Inc|6.2"));
  EXPECT_THAT(changed->drivers_added, ElementsAre("oem3.inf|nv.inf|NVIDIA"));
  EXPECT_TRUE(changed->drivers_removed.empty());
  EXPECT_TRUE(changed->startup_added.empty() && changed->tasks_removed.empty());

  // Any readable snapshot compares, wherever it lies; anything else is none.
  EXPECT_TRUE(diff_drift_snapshots(root_.ctx(), at("notes.json"), newer).has_value());
  // One bad side is enough for no result, whether it is the first or the second argument.
  EXPECT_FALSE(diff_drift_snapshots(root_.ctx(), at("no-drivers.json"), newer).has_value());
  EXPECT_FALSE(diff_drift_snapshots(root_.ctx(), newer, at("broken.json")).has_value());
  EXPECT_FALSE(diff_drift_snapshots(root_.ctx(), at("gone.json"), newer).has_value());
}

TEST_F(DriftFolder, DeletesOnlyARegularFileBelowTheFolder) {
  // Holds a complete snapshot, so its place outside the folder is what makes the delete refuse it.
  const std::string outside = root_.write("snap-outside.json", snapshot_json("x", "[]"));
  ASSERT_TRUE(root_.ctx().fs->create_directories(at("sub")));
  // The same folder spelled in capitals; Windows paths ignore letter case, so the check for being
  // inside has to do so too.
  const std::string upper = winpath::join(winpath::parent(folder_), "DRIFT");
  struct Case {
    const char* rule;
    std::string file;
    bool removed;
  };
  // Paths are judged after "." and ".." are resolved: "sub\\..\\readme.txt" stays inside and is
  // deleted, while "sub\\..\\." is the folder itself and is refused. The successful cases use
  // three different files, as a deleted one could not be deleted again. The content does not
  // matter: the undecodable broken.json and a .txt can go as well.
  const Case cases[] = {
      {"a file outside", outside, false},
      {"reaching out through ..", winpath::join(folder_, "..\\..\\..\\snap-outside.json"), false},
      {"the folder itself", folder_, false},
      {"the folder through . and ..", winpath::join(folder_, "sub\\..\\."), false},
      {"a folder inside", at("sub"), false},
      {"a file that is not there", at("gone.json"), false},
      {"a relative path", "drift\\notes.json", false},
      {"an empty path", "", false},
      {"a listed file", at("notes.json"), true},
      {"its folder in another letter case", winpath::join(upper, "broken.json"), true},
      {"through .. that stays inside", winpath::join(folder_, "sub\\..\\readme.txt"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(delete_drift_snapshot(root_.ctx(), c.file), c.removed) << c.rule;
  }
  // The answers alone would not show what happened on disk, so the refused file and folder must
  // still be there and the three accepted files gone.
  EXPECT_TRUE(root_.ctx().fs->exists(outside));
  EXPECT_TRUE(root_.ctx().fs->exists(at("sub")));
  EXPECT_FALSE(root_.ctx().fs->exists(at("notes.json")));
  EXPECT_FALSE(root_.ctx().fs->exists(at("broken.json")));
  EXPECT_FALSE(root_.ctx().fs->exists(at("readme.txt")));
}

TEST(DriftLines, OutputLinesAreSplitTrimmedAndEmptyOnesDropped) {
  // Spaces, tabs and the "\r" of Windows line ends are trimmed, a line of nothing but spaces is
  // dropped, and the last line counts without a line break after it.
  EXPECT_THAT(drift_output_lines("  a|b|Auto \r\n\r\n\tb|c|Manual\n   \nlast"),
              ElementsAre("a|b|Auto", "b|c|Manual", "last"));
  EXPECT_TRUE(drift_output_lines("").empty());
}

TEST(UtcStamp, WholeSecondsInUtcAndTheEpochForEarlierClocks) {
  using namespace std::chrono;
  struct Case {
    const char* rule;
    platform::TimePoint at;
    const char* stamp;
  };
  // Times before 1970 are raised to the epoch, so 30 hours earlier still gives 1970-01-01.
  // Fractions are cut and not rounded: 7.999 seconds stay at 07.
  const Case cases[] = {
      {"the epoch", platform::TimePoint{}, "1970-01-01T00:00:00Z"},
      {"before 1970", platform::TimePoint{} - hours(30), "1970-01-01T00:00:00Z"},
      {"a fraction is dropped",
       sys_days(year(2026) / 12 / 14) + hours(16) + minutes(4) + seconds(7) + milliseconds(999),
       "2026-12-14T16:04:07Z"},
      {"a leap day", sys_days(year(2024) / 2 / 29) + hours(23) + minutes(59) + seconds(59),
       "2024-02-29T23:59:59Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(utc_stamp(c.at), c.stamp) << c.rule;
}

class DriftTake : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace std::chrono;
    // Keeps the snapshots that these tests take below the test root. The clock is then fixed at
    // 16:04:07, which makes both the stamp and the file name known in advance.
    testing::use_private_data_folder(root_);
    root_.ctx().clock = std::make_unique<testing::FixedClock>(sys_days(year(2026) / 12 / 14) +
                                                              hours(16) + minutes(4) + seconds(7));
  }
  // The entries leave some fields unset on purpose: Git has no publisher or version and Updater no
  // command, which must give the lines "Git||" and "Updater|HKCU Run|" with their separators kept.
  DriftSources sources() const {
    apps::InstalledApp git;
    git.name = "Git";
    apps::InstalledApp zoom;
    zoom.name = "Zoom";
    zoom.publisher = "Zoom Inc";
    zoom.version = "6.3";
    startup::StartupEntry run;
    run.name = "Updater";
    run.source_detail = "HKCU Run";
    startup::StartupEntry folder;
    folder.name = "Notes.lnk";
    folder.source_detail = "Startup Folder";
    folder.command = "C:\\Notes\\notes.exe";
    drivers::DriverEntry nv;
    nv.published_name = "oem3.inf";
    nv.original_name = "nv.inf";
    nv.provider = "NVIDIA";
    // Captured by copy, because the functions are called after the local entries are gone.
    return {[=] {
              return std::vector<apps::InstalledApp>{zoom, git};
            },
            [=] {
              return std::vector<startup::StartupEntry>{run, folder};
            },
            [=] { return std::vector<drivers::DriverEntry>{nv}; }};
  }
  testing::TempRoot root_;
};

TEST_F(DriftTake, WritesTheSnapshotPrettyUnderItsStampAndAnswersItsSummary) {
  testing::FakePowerShell fake(root_);
  if (!fake.installed()) GTEST_SKIP() << "it would replace the system's own PowerShell";
  // Services and tasks are the two listings that come from PowerShell; the other three come from
  // sources(). The blank line and the padding here must not reach the snapshot.
  fake.answer_when("services", "Get-Service",
                   "Spooler|Print Spooler|Automatic\r\n\r\n  wuauserv|Windows Update|Manual  ");
  fake.answer_when("tasks", "Get-ScheduledTask", "\\Microsoft\\Defrag|Ready|Microsoft");

  const DriftSnapshotSummary summary = take_drift_snapshot(root_.ctx(), sources());
  // The file name is the stamp with "-" in place of ":", which Windows does not allow in a file
  // name.
  const std::string file =
      winpath::join(drift_folder_path(root_.ctx()), "snap-2026-12-14T16-04-07Z.json");
  EXPECT_EQ(summary, (DriftSnapshotSummary{"2026-12-14T16:04:07Z", file, 2, 2, 2, 1, 1}));
  // The exact text matters: two spaces per level, the categories in this order, the entries in the
  // order the sources gave them and no line break at the end. A missing file reads as empty text
  // and fails the comparison.
  EXPECT_EQ(root_.ctx().fs->read_file(file).value_or(""),
            "{\n"
            "  \"timestamp\": \"2026-12-14T16:04:07Z\",\n"
            "  \"apps\": [\n"
            "    \"Zoom|Zoom Inc|6.3\",\n"
            "    \"Git||\"\n"
            "  ],\n"
            "  \"startup\": [\n"
            "    \"Updater|HKCU Run|\",\n"
            "    \"Notes.lnk|Startup Folder|C:\\\\Notes\\\\notes.exe\"\n"
            "  ],\n"
            "  \"services\": [\n"
            "    \"Spooler|Print Spooler|Automatic\",\n"
            "    \"wuauserv|Windows Update|Manual\"\n"
            "  ],\n"
            "  \"tasks\": [\n"
            "    \"\\\\Microsoft\\\\Defrag|Ready|Microsoft\"\n"
            "  ],\n"
            "  \"drivers\": [\n"
            "    \"oem3.inf|nv.inf|NVIDIA\"\n"
            "  ]\n"
            "}");
  // Both scripts switch the output to UTF-8 before anything is printed.
  for (const std::string& script : fake.scripts()) {
    EXPECT_TRUE(script.starts_with("[Console]::OutputEncoding = [System.Text.Encoding]::UTF8"))
        << script;
  }
  // Reading the file back must give the summary that the take answered, so writer and reader agree
  // on the form and on the counts.
  EXPECT_THAT(list_drift_snapshots(root_.ctx()), ElementsAre(summary));
}

TEST_F(DriftTake, ALaterSnapshotOfTheSameSecondReplacesTheFile) {
  // The clock stands still, so both takes get the same file name. The second one has empty sources
  // and must leave one file with no lines, not a merge of the two or a second file.
  take_drift_snapshot(root_.ctx(), sources());
  const DriftSources empty{[] { return std::vector<apps::InstalledApp>{}; },
                           [] { return std::vector<startup::StartupEntry>{}; },
                           [] { return std::vector<drivers::DriverEntry>{}; }};
  const DriftSnapshotSummary second = take_drift_snapshot(root_.ctx(), empty);
  EXPECT_EQ(second.apps + second.startup + second.services + second.tasks + second.drivers, 0u);
  EXPECT_THAT(list_drift_snapshots(root_.ctx()), ElementsAre(second));
}

TEST_F(DriftTake, AnswersTheSummaryAlsoWhenTheFolderCannotBeMade) {
  // A file where the folder should be.
  const std::string folder = drift_folder_path(root_.ctx());
  // The parent must exist for the blocking file to be written; the file then takes the name that
  // the drift folder needs.
  ASSERT_TRUE(root_.ctx().fs->create_directories(winpath::parent(folder)));
  ASSERT_TRUE(root_.ctx().fs->write_file(folder, "not a folder"));
  const DriftSnapshotSummary summary = take_drift_snapshot(root_.ctx(), sources());
  // The summary is built from what was collected and not from what was written. It therefore names
  // a file that does not exist here, and a caller cannot take it as proof that the snapshot was
  // saved.
  EXPECT_EQ(summary.timestamp, "2026-12-14T16:04:07Z");
  EXPECT_EQ(summary.file, winpath::join(folder, "snap-2026-12-14T16-04-07Z.json"));
  EXPECT_EQ(summary.apps, 2u);
  EXPECT_EQ(summary.drivers, 1u);
  // The file in the way keeps its content; the take neither replaces nor removes it to make room
  // for the folder.
  EXPECT_EQ(root_.ctx().fs->read_file(folder).value_or(""), "not a folder");
}

}  // namespace
}  // namespace corvantix::health
