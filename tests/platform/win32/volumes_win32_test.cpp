// The volumes port on Windows (under Wine): the system drive is present, fixed and has
// space; the drive list shows it so.
#include <gtest/gtest.h>

#include "duplicates/drives.h"
#include "platform/volumes.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

TEST(VolumesWin32, TheSystemDriveIsAFixedDriveWithSpace) {
  testing::TempRoot root;
  const Volumes& volumes = *root.ctx().volumes;
  EXPECT_NE(volumes.present_letters() & (1u << 2), 0u);
  EXPECT_EQ(volumes.drive_type('C'), DriveType::fixed);
  auto space = volumes.disk_space('C');
  ASSERT_TRUE(space) << space.error();
  EXPECT_GT(space->total_bytes, 0u);
  EXPECT_LE(space->free_bytes_for_caller, space->total_bytes);
  EXPECT_TRUE(volumes.volume_label('C'));

  bool listed = false;
  for (const duplicates::DriveInfo& drive : duplicates::list_logical_drives(&volumes)) {
    if (drive.letter != "C") continue;
    listed = true;
    EXPECT_EQ(drive.kind, "fixed");
    EXPECT_EQ(drive.total_bytes, space->total_bytes);
  }
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace corvantix::platform
