// The volumes stand-in: the root's one-letter folders and Z:, fixed and unlabelled
// unless the root's "drives.txt" declares them otherwise, space from the host.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <fstream>

#include "duplicates/drives.h"
#include "platform/volumes.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

TEST(VolumesStandIn, DrivesAreTheRootsLetterFoldersAndZWithTheTablesKinds) {
  testing::TempRoot root;
  ASSERT_TRUE(root.ctx().fs->create_directories("E:\\"));
  ASSERT_TRUE(root.ctx().fs->create_directories("N:\\share"));
  ASSERT_TRUE(root.ctx().fs->create_directories("R:\\"));
  std::ofstream(root.host_root() + "/drives.txt") << "# declared drives\n"
                                                     "N network  Team share \n"
                                                     "e CDROM\n"
                                                     "R removable Stick\n"
                                                     "Q network never mounted\n"
                                                     "C bogus kind\n";
  const Volumes& volumes = *root.ctx().volumes;
  // Bits count from A as 0: 2 is C, 4 E, 13 N, 17 R, 25 Z. Q would be bit 16 and stays out,
  // because declaring a letter without a folder mounts nothing.
  EXPECT_EQ(volumes.present_letters(),
            (1u << 2) | (1u << 4) | (1u << 13) | (1u << 17) | (1u << 25));
  EXPECT_EQ(volumes.drive_type('C'), DriveType::fixed);
  EXPECT_EQ(volumes.drive_type('N'), DriveType::remote);
  EXPECT_EQ(volumes.drive_type('E'), DriveType::cdrom);
  EXPECT_EQ(volumes.drive_type('Q'), DriveType::no_root_dir);
  EXPECT_EQ(volumes.drive_type('Z'), DriveType::fixed);
  EXPECT_EQ(*volumes.volume_label('N'), "Team share");
  // The "C bogus kind" line is ignored whole, so "kind" does not become a label.
  EXPECT_EQ(*volumes.volume_label('C'), "");
  EXPECT_FALSE(volumes.volume_label('Q'));

  struct statvfs host;
  ASSERT_EQ(::statvfs(root.host_root().c_str(), &host), 0);
  auto space = volumes.disk_space('C');
  ASSERT_TRUE(space) << space.error();
  EXPECT_EQ(space->total_bytes, host.f_blocks * host.f_frsize);
  EXPECT_FALSE(volumes.disk_space('Q'));

  const auto drives = duplicates::list_logical_drives(&volumes);
  ASSERT_EQ(drives.size(), 5u);
  // Free space can change between two calls, so that field is compared with itself; C's empty
  // label turns into nullopt.
  EXPECT_EQ(drives[0], (duplicates::DriveInfo{"C", "fixed", std::nullopt, space->total_bytes,
                                              drives[0].free_bytes}));
  EXPECT_EQ(drives[1],
            (duplicates::DriveInfo{"E", "cdrom", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(drives[2].kind, "network");
  EXPECT_EQ(drives[2].label, "Team share");
  EXPECT_EQ(drives[3].kind, "removable");
  EXPECT_EQ(drives[4].letter, "Z");
}

}  // namespace
}  // namespace corvantix::platform
