// The Recycle Bin over the shell's file operation. Wine's file operation object is a
// stub that moves nothing, so the move itself is only checked on Windows.
#include "platform/recycle_bin.h"

#include <gtest/gtest.h>

#include "platform/win32/wine.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

TEST(RecycleBinWin32, AFileLeavesItsPlaceForTheRecycleBin) {
  if (testing::running_under_wine()) {
    GTEST_SKIP() << "Wine's IFileOperation is a stub: nothing reaches a Recycle Bin";
  }
  testing::TempRoot root;
  const std::string file = root.write("recycle-me.txt", "x");
  auto bin = make_recycle_bin(root.ctx());
  Status moved = bin->recycle(file);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_FALSE(root.ctx().fs->exists(file));
}

TEST(RecycleBinWin32, AMissingItemIsAnErrorNamingTheShellCall) {
  if (testing::running_under_wine()) {
    GTEST_SKIP() << "Wine's IFileOperation is a stub: its answers are not Windows' answers";
  }
  testing::TempRoot root;
  Status moved = make_recycle_bin(root.ctx())->recycle(root.path("not-there.txt"));
  ASSERT_FALSE(moved);
  EXPECT_NE(moved.error().find(" failed: "), std::string::npos) << moved.error();
}

}  // namespace
}  // namespace corvantix::platform
