// Free space per drive over a fixed drive table: fixed drives only, all free bytes,
// the system drive from "SystemDrive".
#include "disk/disk_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "support/fake_volumes.h"
#include "support/temp_root.h"

namespace corvantix::disk {
namespace {

using platform::DiskSpace;
using platform::DriveType;
using testing::FakeDrive;
using testing::FakeVolumes;

// Checks the fixed-drive report in two ways. The first two tests give in-memory drive tables and
// an exact environment to the reader, so whole entries can be compared. The last goes through the
// volumes port of a TempRoot, where sizes are unknown and only relations between them can hold.
// This helper keeps the order total, free to the caller, free in all, and the tables give the last
// two different values on the fixed drives so that a mix-up shows.
DiskSpace space(std::uint64_t total, std::uint64_t for_caller, std::uint64_t free_total) {
  return DiskSpace{total, for_caller, free_total};
}

TEST(DiskSpace, ListsTheFixedDrivesWithAllTheirFreeBytesAndNamesTheSystemDrive) {
  // F is fixed yet absent from the expected list: a drive without readable space is dropped, not
  // shown with zeros. E and N have readable space and fall out by type alone.
  const FakeVolumes machine({
      {'C', FakeDrive(DriveType::fixed, "Windows", space(500, 100, 200))},
      {'D', FakeDrive(DriveType::fixed, "Data", space(900, 300, 400))},
      {'E', FakeDrive(DriveType::removable, "USB", space(16, 8, 8))},
      {'F', FakeDrive(DriveType::fixed)},  // its space cannot be read
      {'N', FakeDrive(DriveType::remote, "Team", space(1000, 10, 10))},
  });
  const DriveSpace c{"C", 500, 200, true};
  const DriveSpace d{"D", 900, 400, false};
  struct Case {
    const char* label;
    std::optional<std::string> system_drive;
    std::string letter;
  } cases[] = {
      {"lower-case c:", "c:", "C"},
      {"unset", std::nullopt, "C"},
      {"empty", "", "C"},
      {"D:", "D:", "D"},
  };
  for (const Case& c_ : cases) {
    SCOPED_TRACE(c_.label);
    std::map<std::string, std::string> vars;
    // An unset variable stays out of the map, while the empty case stores an empty string; both
    // fall back to C.
    if (c_.system_drive) vars["SystemDrive"] = *c_.system_drive;
    const testing::ExactEnvironment env(vars);
    EXPECT_EQ(system_drive_letter(env), c_.letter);
    const DiskSpaceReport report = read_fixed_drive_space(&machine, env);
    // Only the flag follows the variable: for "D:" C loses it and D gains it, with sizes and order
    // unchanged.
    DriveSpace want_c = c, want_d = d;
    want_c.is_system = c_.letter == "C";
    want_d.is_system = c_.letter == "D";
    EXPECT_EQ(report.drives, (std::vector<DriveSpace>{want_c, want_d}));
    EXPECT_EQ(report.system_drive, c_.letter == "C" ? want_c : want_d);
  }
}

TEST(DiskSpace, AMachineWhoseOnlyFixedDriveIsNotTheSystemDriveHasNoSystemEntry) {
  const FakeVolumes machine({
      {'D', FakeDrive(DriveType::fixed, "", space(900, 300, 400))},
      {'E', FakeDrive(DriveType::removable, "", space(16, 8, 8))},
  });
  // The variable names C, which the table lacks, so D stays listed without the flag and no other
  // drive stands in.
  const testing::ExactEnvironment env(std::map<std::string, std::string>{{"SystemDrive", "C:"}});
  const DiskSpaceReport report = read_fixed_drive_space(&machine, env);
  EXPECT_EQ(report.drives, (std::vector<DriveSpace>{{"D", 900, 400, false}}));
  EXPECT_EQ(report.system_drive, std::nullopt);
  EXPECT_EQ(wire::encode(report),
            R"({"systemDrive":null,"drives":[{"letter":"D","totalBytes":900,"freeBytes":400,)"
            R"("isSystem":false}]})");
}

// The real volumes port: the stand-in's drives on Linux, the prefix's under Wine.
TEST(DiskSpace, TheMachinesOwnDrivesIncludeTheSystemDriveC) {
  testing::TempRoot root;
  const DiskSpaceReport report = read_fixed_drive_space(root.ctx().volumes.get(), *root.ctx().env);
  // Must be an ASSERT, because the lines below dereference the optional.
  ASSERT_TRUE(report.system_drive.has_value()) << wire::encode(report);
  EXPECT_EQ(report.system_drive->letter, "C");
  EXPECT_TRUE(report.system_drive->is_system);
  std::string letters;
  for (const DriveSpace& drive : report.drives) {
    letters += drive.letter;
    EXPECT_GT(drive.total_bytes, 0u) << drive.letter;
    EXPECT_LE(drive.free_bytes, drive.total_bytes) << drive.letter;
    if (drive.letter == "C") EXPECT_EQ(drive, *report.system_drive);
  }
  EXPECT_NE(letters.find('C'), std::string::npos) << letters;
  EXPECT_TRUE(std::is_sorted(letters.begin(), letters.end())) << letters;
}

}  // namespace
}  // namespace corvantix::disk
