// The forensic folder walk, the folder-scope check and the shortcut collector on the
// stand-in drive with real folders, files and symbolic links (which stand for
// junctions here).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "forensics/folder_walk.h"
#include "forensics/page_sink.h"
#include "forensics/path_safety.h"
#include "forensics/shell_link_builder.h"
#include "forensics/shell_link_collector.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

using ::testing::ElementsAre;

// Runs the folder walk, the shortcut collector and the scope check against real folders in a
// temporary root, replacing single parts of the context (file system, environment, clock) where a
// test needs a set answer. walk() records each visit as a line of depth and relative path, so
// order, depth and omissions show in one comparison. host_of gives the host path at which
// std::filesystem can place a link; it cuts off the first two characters, so it needs a path that
// starts with a drive letter and colon.
std::string host_of(testing::TempRoot& root, const std::string& windows_path) {
  // "C:\a\b" -> "<root>/C/a/b"
  std::string rest = winpath::to_backslashes(windows_path).substr(2);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return root.host_root() + "/" + windows_path.substr(0, 1) + rest;
}

// Fails the listing of folders whose name is given.
class UnlistableFolders final : public testing::ForwardingFileSystem {
 public:
  // Takes over the real file system and passes calls on to it, so one listing can fail while the
  // rest of the disk stays real.
  UnlistableFolders(std::unique_ptr<platform::FileSystem> inner, std::string name)
      : ForwardingFileSystem(std::move(inner)), name_(std::move(name)) {}
  Result<std::vector<platform::DirEntry>> list_dir(const std::string& p) const override {
    // Compares the last part of the path alone, so a folder of this name fails at any depth.
    if (winpath::file_name(p) == name_) return make_error("Access is denied. (os error 13)");
    return inner().list_dir(p);
  }

 private:
  std::string name_;
};

// What one walk produced: the visits in the order they were reported, and the walk's own result
// with warnings, count and truncation.
struct Walked {
  std::vector<std::string> items;  // "depth:relative path"
  WalkOutcome outcome;
};

Walked walk(testing::TempRoot& root, const std::string& folder, WalkLimits limits = {}) {
  // An unset deadline becomes the latest possible one, so a test that does not care about time
  // cannot be cut short. A deadline equal to a default TimePoint counts as unset.
  if (limits.deadline == platform::TimePoint{}) limits.deadline = platform::TimePoint::max();
  Walked out;
  out.outcome = walk_forensic_folder(root.ctx(), folder, limits, [&](const WalkEntry& e) {
    // The folder itself becomes "."; below it the folder's length and one backslash are cut off,
    // so under C:\w the path C:\w\a\x.txt becomes a\x.txt. The folder must come without a trailing
    // backslash.
    const std::string rel = e.path.size() > folder.size() ? e.path.substr(folder.size() + 1) : ".";
    out.items.push_back(std::to_string(e.depth) + ":" + rel);
    return true;
  });
  return out;
}

TEST(ForensicWalk, DepthFirstInListingOrderToDepthEightWithoutLinks) {
  testing::TempRoot root;
  root.write("w\\b.txt", "b");
  // With w at depth 0 and a at 1, the folder 7 lies at depth 8 and is the last one reported; the
  // folder 8 at depth 9 and the file in it must not appear.
  root.write("w\\a\\1\\2\\3\\4\\5\\6\\7\\8\\9.txt", "too deep");
  root.write("w\\a\\x.txt", "x");
  // Points at a sibling that is walked anyway, so following the link would show up as a second set
  // of the same items.
  std::filesystem::create_directory_symlink(host_of(root, root.path("w\\a")),
                                            host_of(root, root.path("w\\c-link")));
  const Walked w = walk(root, root.path("w"));
  // A folder's contents come before its next sibling: all of a\1 precedes a\x.txt, and b.txt comes
  // last.
  EXPECT_THAT(w.items, ElementsAre("0:.", "1:a", "2:a\\1", "3:a\\1\\2", "4:a\\1\\2\\3",
                                   "5:a\\1\\2\\3\\4", "6:a\\1\\2\\3\\4\\5", "7:a\\1\\2\\3\\4\\5\\6",
                                   "8:a\\1\\2\\3\\4\\5\\6\\7", "2:a\\x.txt", "1:b.txt"));
  EXPECT_THAT(w.outcome.warnings, ElementsAre("skipped reparse point: " + root.path("w\\c-link")));
  // Eleven items are listed above, and the link makes twelve.
  EXPECT_EQ(w.outcome.visited, 12u) << "the link counts as visited";
  EXPECT_FALSE(w.outcome.truncated);
}

TEST(ForensicWalk, AFolderThatCannotBeListedIsAWarningAndTheWalkGoesOn) {
  testing::TempRoot root;
  root.write("w\\a\\in.txt", "1");
  root.write("w\\locked\\hidden.txt", "2");
  root.write("w\\z.txt", "3");
  // Swapped in after the files are written. The real file system moves into the wrapper, which
  // then takes its place in the context.
  root.ctx().fs = std::make_unique<UnlistableFolders>(std::move(root.ctx().fs), "locked");
  const Walked w = walk(root, root.path("w"));
  // The folder is reported even though its contents cannot be, and z.txt after it shows that the
  // walk continued.
  EXPECT_THAT(w.items, ElementsAre("0:.", "1:a", "2:a\\in.txt", "1:locked", "1:z.txt"));
  EXPECT_THAT(w.outcome.warnings, ElementsAre("walk error: " + root.path("w\\locked") +
                                              ": Access is denied. (os error 13)"));
}

TEST(ForensicWalk, StopsBeforeTheItemPastTheEntryCapOrTheDeadline) {
  testing::TempRoot root;
  // Four files and the folder itself make five items, the number the caps below are measured
  // against.
  for (const char* name : {"a", "b", "c", "d"}) root.write(std::string("w\\") + name, "x");
  WalkLimits capped;
  capped.max_entries = 3;
  Walked w = walk(root, root.path("w"), capped);
  // The folder uses up one of the three places, which leaves two for files.
  EXPECT_THAT(w.items, ElementsAre("0:.", "1:a", "1:b"));
  EXPECT_THAT(w.outcome.warnings, ElementsAre("stopped after visiting 3 entries (MAX_FILES)"));
  EXPECT_TRUE(w.outcome.truncated);

  // Exactly as many items as the cap: nothing is cut.
  capped.max_entries = 5;
  w = walk(root, root.path("w"), capped);
  // The fifth item fills the cap without exceeding it; truncation is reported only when a further
  // item is waiting.
  EXPECT_TRUE(w.outcome.warnings.empty());
  EXPECT_FALSE(w.outcome.truncated);

  // The clock stands still exactly at the deadline, so reaching the deadline already counts as
  // late and not even the folder is reported.
  root.ctx().clock = std::make_unique<testing::FixedClock>(testing::sample_instant(0));
  WalkLimits late;
  late.deadline = testing::sample_instant(0);
  // No time passes on the fixed clock, so the 1234 in the warning can only be this budget and not
  // a measured duration.
  late.budget_ms = 1234;
  w = walk(root, root.path("w"), late);
  EXPECT_TRUE(w.items.empty());
  EXPECT_THAT(w.outcome.warnings, ElementsAre("stopped after 1234 ms (timeout)"));
  EXPECT_TRUE(w.outcome.truncated);
}

TEST(ForensicWalk, TheCollectorPutsFileWarningsBeforeTheWalksOwn) {
  testing::TempRoot root;
  root.ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"APPDATA", root.path("Roaming")}});
  const std::string recent = root.path("Roaming\\Microsoft\\Windows\\Recent");
  // Five bytes, the size quoted in the expected warning.
  root.write("Roaming\\Microsoft\\Windows\\Recent\\z-bad.lnk", "short");
  // A well-formed shortcut, so following the link to it would produce a record; the count of zero
  // at the end rules that out.
  root.write("elsewhere\\target.lnk", testing::build_shell_link({.name = "t"}));
  std::filesystem::create_symlink(host_of(root, root.path("elsewhere\\target.lnk")),
                                  host_of(root, recent + "\\a-link.lnk"));
  PageSink sink(10);
  auto stats = collect_shell_links(root.ctx(), CollectContext{}, sink);
  ASSERT_TRUE(stats);
  // In name order a-link.lnk comes before z-bad.lnk, yet its warning comes second: the collector's
  // warnings about files stand ahead of those of the walk.
  EXPECT_THAT(stats->warnings,
              ElementsAre("z-bad.lnk: parse: file too small to be a Shell Link: 5 bytes",
                          "skipped reparse point: " + recent + "\\a-link.lnk"));
  EXPECT_EQ(sink.records().size(), 0u);
}

TEST(ForensicScope, RealFoldersFilesAndLinksOnTheStandInDrive) {
  testing::TempRoot root;
  // The refused folders and the profile are given here, so the answers do not depend on the
  // defaults of the context.
  root.ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"SystemRoot", "C:\\Windows"},
                                         {"ProgramFiles", "C:\\Program Files"},
                                         {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                                         {"ProgramData", "C:\\ProgramData"},
                                         {"USERPROFILE", "C:\\Users\\ann"}});
  platform::FileSystem& fs = *root.ctx().fs;
  // anna and Windows.old begin with the names of the profile and the system folder. They catch a
  // comparison of bare text prefixes that does not stop at a separator.
  for (const char* folder :
       {"C:\\Users\\ann\\Documents", "C:\\Users\\anna\\Documents", "C:\\Windows\\Temp",
        "C:\\Windows.old", "C:\\Program Files\\App", "C:\\ProgramData\\App", "D:\\Data"}) {
    ASSERT_TRUE(fs.create_directories(folder)) << folder;
  }
  ASSERT_TRUE(fs.write_file("C:\\Users\\ann\\notes.txt", "n"));
  // Lies in the profile but leads out of it, so the check has to judge the resolved path.
  std::filesystem::create_directory_symlink(host_of(root, "C:\\Windows\\Temp"),
                                            host_of(root, "C:\\Users\\ann\\Temp-link"));
  // One case of the table; an empty refusal marks a path that must pass, and answer is then the
  // canonical path expected.
  struct Row {
    const char* label;
    std::string path;
    std::string refusal;  // empty: passes with `answer`
    std::string answer = {};
  };
  // Program Files and ProgramData lie outside the profile as well, so their own messages show that
  // these checks come before the profile check. The link row names the target, while the row for
  // the missing folder repeats the text as it was given, there being nothing to resolve.
  const std::vector<Row> rows = {
      {"a profile folder", "C:\\Users\\ann\\Documents", "", "\\\\?\\C:\\Users\\ann\\Documents"},
      {"the disk's case is answered", "c:\\users\\ANN\\documents", "",
       "\\\\?\\C:\\Users\\ann\\Documents"},
      {"ann is not anna", "C:\\Users\\anna\\Documents",
       "path is not within the user profile: C:\\Users\\anna\\Documents"},
      {"another drive", "D:\\Data", "path is not within the user profile: D:\\Data"},
      {"the system folder", "C:\\Windows\\Temp",
       "system root and its subdirectories are not allowed: C:\\Windows\\Temp"},
      {"Windows.old is not the system folder", "C:\\Windows.old",
       "path is not within the user profile: C:\\Windows.old"},
      {"Program Files", "C:\\Program Files\\App",
       "Program Files / ProgramData are not allowed: C:\\Program Files\\App"},
      {"ProgramData", "C:\\ProgramData\\App",
       "Program Files / ProgramData are not allowed: C:\\ProgramData\\App"},
      {"the drive root", "C:\\", "drive root (C:\\) is too broad; choose a subdirectory"},
      {"the drive root spelled c:/", "c:/",
       "drive root (C:\\) is too broad; choose a subdirectory"},
      {"a missing folder names the text received", "c:\\users\\ann\\Nope",
       "path does not exist: c:\\users\\ann\\Nope"},
      {"a file", "C:\\Users\\ann\\notes.txt", "path is not a directory: C:\\Users\\ann\\notes.txt"},
      {"a link in the profile to the system folder", "C:\\Users\\ann\\Temp-link",
       "system root and its subdirectories are not allowed: C:\\Windows\\Temp"},
  };
  for (const Row& row : rows) {
    // Adds the row's label to failures, which would otherwise all point to the same lines.
    SCOPED_TRACE(row.label);
    const PathScopeResult got = check_path_scope(root.ctx(), row.path);
    if (row.refusal.empty()) {
      ASSERT_TRUE(got) << got.error().display();
      EXPECT_EQ(got.path(), row.answer);
    } else {
      ASSERT_FALSE(got) << got.path();
      // Compares the full message, so the path it names is checked as well as the reason.
      EXPECT_EQ(got.error().display(), row.refusal);
    }
  }
}

}  // namespace
}  // namespace corvantix::forensics
