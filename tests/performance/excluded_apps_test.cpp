// Excluding apps: normalised adds, removal of every match, the file always rewritten,
// one audit line per change, write errors as the system's text alone.
#include "performance/excluded_apps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cleanup/audit_log.h"
#include "cleanup/cleanup_fixture.h"
#include "performance/running_app_stores.h"
#include "support/private_data_folder.h"

namespace corvantix::performance {
namespace {

using Ids = std::vector<std::string>;

// gtest builds a new fixture for each test, so neither ids nor audit lines carry over from one
// test to the next. All helpers work on the one context in root_, so stored and audit read back
// what add and remove wrote.
class ExcludedApps : public ::testing::Test {
 protected:
  // The data folder is redirected in the constructor, before a test body can ask for a path or
  // write to it.
  ExcludedApps() { testing::use_private_data_folder(root_); }
  std::string file() { return excluded_apps_path(root_.ctx()); }
  Ids stored() { return read_excluded_apps(root_.ctx()); }
  std::vector<cleanup::AuditEntry> audit() { return cleanup::read_audit_log(root_.ctx()); }
  Status add(const std::string& id) { return add_excluded_app(root_.ctx(), locks_, id); }
  Status remove(const std::string& id) { return remove_excluded_app(root_.ctx(), locks_, id); }

  testing::TempRoot root_;
  testing::InProcessLocks locks_;
};

TEST_F(ExcludedApps, AddStoresTheNormalFormOnceAndAuditsEveryCall) {
  ASSERT_TRUE(add("C:/Tools/App.exe"));
  EXPECT_EQ(stored(), Ids{"c:\\tools\\app.exe"});
  // The trailing blank and the one-line layout are valid JSON but not the writer's own layout, so
  // the exact comparison below can tell a rewritten file from one left alone.
  ASSERT_TRUE(root_.ctx().fs->write_file(file(), "[\"c:\\\\tools\\\\app.exe\"] "));
  ASSERT_TRUE(add("C:\\TOOLS\\APP.EXE"));
  EXPECT_EQ(stored(), Ids{"c:\\tools\\app.exe"});
  // Written again even though nothing changed.
  EXPECT_EQ(*root_.ctx().fs->read_file(file()), "[\n  \"c:\\\\tools\\\\app.exe\"\n]");
  const auto lines = audit();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].action, "perf-exclude-add");
  // The audit line keeps the caller's spelling, while the file holds the normal form.
  EXPECT_EQ(lines[1].target, "C:\\TOOLS\\APP.EXE");
  EXPECT_EQ(lines[1].bytes, 0u);
  EXPECT_TRUE(lines[1].ok);
  EXPECT_EQ(lines[1].error, std::nullopt);
}

TEST_F(ExcludedApps, HandWrittenEntriesMatchByTheirNormalFormAndStayAsStored) {
  ASSERT_TRUE(root_.ctx().fs->write_file(file(), R"(["C:\\Tools\\App.exe", "D:\\Keep.exe"])"));
  // The stored C:\Tools\App.exe has the same normal form as this id, so no second entry is added
  // and the old spelling is not corrected.
  ASSERT_TRUE(add("c:\\tools\\app.exe"));
  EXPECT_EQ(stored(), (Ids{"C:\\Tools\\App.exe", "D:\\Keep.exe"}));
  ASSERT_TRUE(root_.ctx().fs->write_file(
      file(), R"(["C:\\Tools\\App.exe", "D:\\Keep.exe", "c:/tools/APP.exe"])"));
  ASSERT_TRUE(remove("\\\\?\\C:\\TOOLS\\app.exe"));
  EXPECT_EQ(stored(), Ids{"D:\\Keep.exe"});
  EXPECT_EQ(audit().back().action, "perf-exclude-remove");
  EXPECT_EQ(audit().back().target, "\\\\?\\C:\\TOOLS\\app.exe");
}

TEST_F(ExcludedApps, RemovingAnAbsentIdRewritesTheFileUnchanged) {
  ASSERT_TRUE(root_.ctx().fs->write_file(file(), R"(  ["D:\\Keep.exe"]  )"));
  ASSERT_TRUE(remove("c:\\other.exe"));
  EXPECT_EQ(*root_.ctx().fs->read_file(file()), "[\n  \"D:\\\\Keep.exe\"\n]");
  EXPECT_TRUE(audit().back().ok);
}

TEST_F(ExcludedApps, ABrokenOrMissingFileIsReplacedByTheOneId) {
  EXPECT_TRUE(stored().empty());
  ASSERT_TRUE(add("C:\\A.exe"));
  EXPECT_EQ(stored(), Ids{"c:\\a.exe"});
  // Valid JSON of the wrong shape, an object instead of an array, also reads as an empty list. The
  // next add therefore starts from nothing, and c:\a.exe is gone afterwards.
  ASSERT_TRUE(root_.ctx().fs->write_file(file(), R"({"c:\\a.exe": true})"));
  EXPECT_TRUE(stored().empty());
  ASSERT_TRUE(add("C:\\B.exe"));
  EXPECT_EQ(stored(), Ids{"c:\\b.exe"});
}

TEST_F(ExcludedApps, AFailedWriteKeepsTheFileAndIsAuditedWithTheSystemsText) {
  ASSERT_TRUE(add("C:\\A.exe"));
  // A folder in the temporary file's place: the write fails before the rename.
  ASSERT_TRUE(root_.ctx().fs->create_directories(file() + ".tmp"));
  const Status failed = add("C:\\B.exe");
  ASSERT_FALSE(failed);
  // The error must not name the step that failed, only carry the system's text.
  EXPECT_EQ(failed.error().find("open tmp"), std::string::npos);
  EXPECT_EQ(stored(), Ids{"c:\\a.exe"});
  const cleanup::AuditEntry last = audit().back();
  EXPECT_FALSE(last.ok);
  EXPECT_EQ(last.error, failed.error());
  // The folder still blocks the temporary file, so removal fails as well and the entry stays.
  EXPECT_FALSE(remove("C:\\A.exe"));
  EXPECT_EQ(stored(), Ids{"c:\\a.exe"});
}

}  // namespace
}  // namespace corvantix::performance
