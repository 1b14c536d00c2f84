// The drive list: every present letter in order, its kind by name, a label only when
// there is one, and space except for CD drives or when the query fails.
#include "duplicates/drives.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "support/fake_volumes.h"
#include "wire/record.h"

namespace corvantix::duplicates {
namespace {

using platform::DiskSpace;
using platform::DriveType;
using testing::FakeDrive;

// Present, but no longer a drive when asked (removed in between).
class VanishingVolumes final : public platform::Volumes {
 public:
  std::uint32_t present_letters() const override { return 1u << ('Q' - 'A'); }
  DriveType drive_type(char) const override { return DriveType::no_root_dir; }
  Result<std::string> volume_label(char) const override { return make_error("gone"); }
  Result<DiskSpace> disk_space(char) const override { return make_error("gone"); }
};

TEST(DriveList, ListsEveryPresentLetterWithWhatCouldBeRead) {
  const DiskSpace space{1000, 300, 400};
  testing::FakeVolumes volumes(std::map<char, FakeDrive>{
      {'Z', {DriveType::remote, "Team", space}},
      {'C', {DriveType::fixed, "System", space}},
      {'D', {DriveType::cdrom, "Disc", space}},
      {'E', {DriveType::removable, "", space}},
      {'F', {DriveType::fixed, "Data", std::nullopt}},
      {'R', {DriveType::ramdisk, "", space}},
      {'U', {DriveType::unknown, "", space}},
  });
  const std::vector<DriveInfo> want = {
      {"C", "fixed", "System", 1000, 300},
      {"D", "cdrom", "Disc", std::nullopt, std::nullopt},
      {"E", "removable", std::nullopt, 1000, 300},
      {"F", "fixed", "Data", std::nullopt, std::nullopt},
      {"R", "ramdisk", std::nullopt, 1000, 300},
      {"U", "unknown", std::nullopt, 1000, 300},
      {"Z", "network", "Team", 1000, 300},
  };
  EXPECT_EQ(list_logical_drives(&volumes), want);
  EXPECT_EQ(wire::encode(want[1]),
            R"({"letter":"D","kind":"cdrom","label":"Disc","totalBytes":null,"freeBytes":null})");
}

TEST(DriveList, ALetterRemovedMeanwhileIsStillListedAsUnknown) {
  VanishingVolumes volumes;
  EXPECT_EQ(list_logical_drives(&volumes),
            (std::vector<DriveInfo>{{"Q", "unknown", std::nullopt, std::nullopt, std::nullopt}}));
  EXPECT_TRUE(list_logical_drives(nullptr).empty());
}

}  // namespace
}  // namespace corvantix::duplicates
