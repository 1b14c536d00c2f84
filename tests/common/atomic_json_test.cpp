// write_json_atomic on a temporary folder with the real file-system port.
#include "common/atomic_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_root.h"

namespace corvantix {
namespace {

using ::testing::SizeIs;
using ::testing::StartsWith;

// The suffix goes after the full name and replaces no extension, so x.json and x.jsonl in one
// folder would still get different temporary files.
TEST(AtomicTmpPath, OnlyGainsTmp) {
  EXPECT_EQ(atomic_tmp_path("C:\\d\\inbox.json"), "C:\\d\\inbox.json.tmp");
  EXPECT_EQ(atomic_tmp_path("C:\\d\\scans.jsonl"), "C:\\d\\scans.jsonl.tmp");
}

TEST(WriteJsonAtomic, CreatesAndThenReplacesTheTarget) {
  testing::TempRoot root;
  const std::string target = root.path("store.json");
  ASSERT_TRUE(write_json_atomic(root.ctx(), target, "[1]"));
  EXPECT_EQ(root.read("store.json"), "[1]");
  ASSERT_TRUE(write_json_atomic(root.ctx(), target, "{\"a\":2}\n"));
  EXPECT_EQ(root.read("store.json"), "{\"a\":2}\n");
  EXPECT_FALSE(root.ctx().fs->exists(target + ".tmp"));
}

// The stale text is longer than the new one on purpose: if the file were opened without
// truncation, its tail would follow "{}" into the target.
TEST(WriteJsonAtomic, OverwritesATmpFileLeftByAnEarlierFailure) {
  testing::TempRoot root;
  root.write("h.jsonl.tmp", "stale and longer than the new content");
  ASSERT_TRUE(write_json_atomic(root.ctx(), root.path("h.jsonl"), "{}\n"));
  EXPECT_EQ(root.read("h.jsonl"), "{}\n");
  EXPECT_FALSE(root.ctx().fs->exists(root.path("h.jsonl.tmp")));
}

TEST(WriteJsonAtomic, MissingFolderFailsToOpenTheTmpFile) {
  testing::TempRoot root;
  Status s = write_json_atomic(root.ctx(), root.path("no-such-dir\\store.json"), "[]");
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error(), StartsWith("open tmp: "));
  // The prefix "open tmp: " is 10 characters long, so a longer text proves that a cause follows
  // it.
  EXPECT_GT(s.error().size(), 10u);
  EXPECT_FALSE(root.ctx().fs->exists(root.path("no-such-dir")));  // not created
}

TEST(WriteJsonAtomic, FailedRenameKeepsTheTargetAndLeavesAReadableTmpFile) {
  testing::TempRoot root;
  // A folder with content cannot be replaced by a file on either system.
  root.write("store.json\\keep.txt", "previous");
  Status s = write_json_atomic(root.ctx(), root.path("store.json"), "[\"new\"]");
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error(), StartsWith("rename: "));
  // "rename: " has 8 characters; anything above that is the cause.
  EXPECT_THAT(s.error(), SizeIs(::testing::Gt(8u)));
  EXPECT_EQ(root.read("store.json\\keep.txt"), "previous");
  // The new content stays whole in the temporary file after the failed rename, so it can still be
  // recovered from there.
  EXPECT_EQ(root.read("store.json.tmp"), "[\"new\"]");
}

}  // namespace
}  // namespace corvantix
