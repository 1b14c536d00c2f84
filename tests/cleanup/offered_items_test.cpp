// What a scan may offer: file items that path safety refuses are left out, with their
// bytes; every other item stays, in its order.
#include "cleanup/offered_items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "support/fake_volumes.h"
#include "support/temp_root.h"

namespace corvantix::cleanup {
namespace {

ScanItem item(std::string path, std::uint64_t size, ItemKind kind = ItemKind::file) {
  ScanItem i;
  i.id = path;
  i.path = std::move(path);
  i.size = size;
  i.kind = kind;
  return i;
}

TEST(OfferedItems, FileItemsThatPathSafetyRefusesAreLeftOutWithTheirBytes) {
  testing::TempRoot root;
  root.ctx().env = std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{
      {"SystemRoot", "C:\\Windows"}, {"ProgramFiles", "C:\\Program Files"}});
  const std::string temp = root.path("Temp\\setup-1.tmp");
  ScanResult result{"system-junk", "System Junk", {}, 0, 7};
  result.items = {
      item("C:\\Windows\\Temp\\cbs-old.log", 6000),
      item(temp, 1500),
      item("c:/windows/prefetch/APP.EXE-1234.pf", 2048),
      item("C:\\Program Files\\App\\cache.bin", 100),
      item("HKLM\\SOFTWARE\\Stale", 0, ItemKind::registry_key),
      item("C:\\Windows\\Temp\\not-a-file", 0, ItemKind::firewall_rule),
      item("", 10),
      item(root.path("Temp\\other.tmp"), 400),
      item("C:\\", 5),
  };
  for (const ScanItem& i : result.items) result.total_size += i.size;

  leave_out_refused_files(root.ctx(), result);
  std::vector<std::string> kept;
  for (const ScanItem& i : result.items) kept.push_back(i.path);
  EXPECT_EQ(kept, (std::vector<std::string>{temp, "HKLM\\SOFTWARE\\Stale",
                                            "C:\\Windows\\Temp\\not-a-file",
                                            root.path("Temp\\other.tmp")}));
  EXPECT_EQ(result.total_size, 1900u);
  EXPECT_EQ(result.module_id, "system-junk");
  EXPECT_EQ(result.elapsed_ms, 7u);
}

// Each folder is resolved once for all its files: a folder that leads into %SystemRoot%
// takes every file below it along, a plain one keeps them all.
TEST(OfferedItems, FilesInAFolderThatLeadsIntoTheSystemFolderAreLeftOut) {
  testing::TempRoot root;
  root.ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"SystemRoot", "C:\\Windows"}});
  root.write("Temp\\plain\\a.tmp", "a");
  root.write("Temp\\plain\\b.tmp", "b");
  const std::filesystem::path system_temp = testing::host_path(root, "C:\\Windows\\Temp");
  std::filesystem::create_directories(system_temp);
  for (const char* name : {"one.log", "two.log"}) {
    std::ofstream(system_temp / name) << "x";
  }
  std::error_code linked;
  std::filesystem::create_directory_symlink(
      system_temp, testing::host_path(root, root.path("Temp\\linked")), linked);
  if (linked) GTEST_SKIP() << "no folder link here: " << linked.message();

  ScanResult result{"system-junk", "System Junk", {}, 4, 0};
  result.items = {
      item(root.path("Temp\\linked\\one.log"), 1), item(root.path("Temp\\plain\\a.tmp"), 1),
      item(root.path("Temp\\linked\\two.log"), 1), item(root.path("Temp\\plain\\b.tmp"), 1)};
  leave_out_refused_files(root.ctx(), result);

  std::vector<std::string> kept;
  for (const ScanItem& i : result.items) kept.push_back(i.path);
  EXPECT_EQ(kept, (std::vector<std::string>{root.path("Temp\\plain\\a.tmp"),
                                            root.path("Temp\\plain\\b.tmp")}));
  EXPECT_EQ(result.total_size, 2u);
}

// The volumes port is asked about each drive once, by the letter the paths have, before
// the checks read its answer by the letter of the paths' comparison form, in lower case.
// (The answers are kept for the life of the process: every test that asks V: has it remote.)
TEST(OfferedItems, FilesOnANetworkDriveAreLeftOut) {
  testing::TempRoot root;
  root.ctx().volumes = std::make_unique<testing::FakeVolumes>(
      std::map<char, testing::FakeDrive>{{'V', {platform::DriveType::remote}}});
  const std::string local = root.write("Temp\\kept.tmp", "k");
  ScanResult result{"m", "M", {}, 7, 0};
  result.items = {item("V:\\share\\a.tmp", 1), item(local, 2), item("V:\\share\\sub\\b.tmp", 4)};
  for (OwnAttributes own : {OwnAttributes::unread, OwnAttributes::read_by_scan}) {
    ScanResult checked = result;
    leave_out_refused_files(root.ctx(), checked, own);
    ASSERT_EQ(checked.items.size(), 1u);
    EXPECT_EQ(checked.items[0].path, local);
    EXPECT_EQ(checked.total_size, 2u);
  }
}

}  // namespace
}  // namespace corvantix::cleanup
