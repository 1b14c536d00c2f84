// The virtual disk listing over a planted profile: the WSL, Docker and Hyper-V rules,
// the depth of the Hyper-V walk, the stable order by size, and the running check through
// a fake tasklist at System32's path.
#include "disk/disk_images.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "common/fake_ports.h"
#include "disk/disk_tree.h"
#include "support/fake_powershell.h"
#include "wire/json.h"
#include "wire/time_text.h"
#include "wire/writer.h"

namespace corvantix::disk {
namespace {

// Plants disk files of chosen sizes in a made-up profile, points the environment at it, runs
// discover_disk_images and compares the list it returns. The environment and the fake tasklist
// have to be set up before that call, because folders and running state are looked up through
// them. Sizes do double duty: they fix the expected order and tell the files apart. The constant
// is 64 bits wide, so 5 * kGiB, which is 5,368,709,120, doesn't overflow.
constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// The public Hyper-V folder is a constant of the product code and not a path the test picks, so
// TearDown deletes the disk planted there by name. tasklist_installed_ keeps TearDown from taking
// back a program that was not planted.
class DiskImages : public ::testing::Test {
 protected:
  void SetUp() override {
    tasklist_ = root_.ctx().processes->system_program("tasklist.exe");
    public_ = std::string(kPublicHyperVFolder);
  }
  void TearDown() override {
    if (tasklist_installed_) testing::take_back_test_program(root_, tasklist_);
    (void)root_.ctx().fs->remove_file(tasklist_ + ".answer");
    (void)root_.ctx().fs->remove_file(tasklist_ + ".calls");
    (void)root_.ctx().fs->remove_file(winpath::join(public_, "public-server.vhdx"));
  }

  // Replaces the whole environment, so a test leaves a variable out simply by not naming it.
  void use_environment(std::map<std::string, std::string> vars) {
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(std::move(vars));
  }
  // A tasklist that answers as when wsl.exe runs (and Docker Desktop does not).
  void install_tasklist() {
#ifdef _WIN32
    // Wine starts its own built-in tasklist for System32's path, whatever file lies there.
    GTEST_SKIP() << "a fake tasklist cannot take the system's place";
#endif
    tasklist_installed_ = testing::put_test_program(root_, "cvx_record", tasklist_);
    if (!tasklist_installed_) GTEST_SKIP() << "it would replace the system's own tasklist";
    // The fake gives this same answer to both queries, so the code under test has to find the
    // image name in the output; any output at all is not proof that the program runs.
    ASSERT_TRUE(root_.ctx().fs->write_file(
        tasklist_ + ".answer", "wsl.exe                       4242 Console    1     8,192 K\n"));
  }
  void sparse(const std::string& windows_path, std::uint64_t size) {
    ASSERT_TRUE(root_.ctx().fs->create_directories(winpath::parent(windows_path)));
    ASSERT_TRUE(root_.ctx().fs->write_file(windows_path, ""));
    // Resizing gives a file of several gigabytes its length without writing the data.
    std::filesystem::resize_file(testing::host_path(root_, windows_path), size);
  }

  testing::TempRoot root_;
  std::string tasklist_;
  std::string public_;
  bool tasklist_installed_ = false;
};

TEST_F(DiskImages, ListsEachKindByItsRulesLargestFirstAndEqualSizesInOrderOfDiscovery) {
  install_tasklist();
  // GTEST_SKIP returns from the helper it stands in and not from the test, so the test has to
  // leave by itself.
  if (IsSkipped()) return;
  const std::string local = root_.path("Ann\\Local");
  const std::string profile = root_.path("Ann");
  use_environment({{"LOCALAPPDATA", local}, {"USERPROFILE", profile}});
  const std::string acme = local + "\\Packages\\Acme.Linux_x1y2z3\\LocalState\\ext4.vhdx";
  sparse(acme, 5 * kGiB);
  // The number after = is the size in bytes. Left out of the expected list are the empty disk, the
  // loose file among the packages and other.vhdx, although its 900 bytes would put it second:
  // unlike the WSL folder, where vm.vhdx counts, the Docker folder doesn't take every .vhdx name.
  testing::plant_tree(
      root_, local,
      {"Packages/Plain/LocalState/ext4.vhdx=300", "Packages/Plain/LocalState/vm.vhdx=200",
       "Packages/Empty_1/LocalState/ext4.vhdx=0", "Packages/loose.txt=9",
       "Docker/wsl/main/ext4.vhdx=400", "Docker/wsl/main/other.vhdx=900"});
  const std::string disks = profile + "\\Documents\\Hyper-V\\Virtual Hard Disks";
  // Server.VHD shows that the extension matches in either case. inner.vhdx, one folder down, is
  // found, while deep.vhdx, two folders down, lies beyond the walk.
  testing::plant_tree(root_, disks,
                      {"Server.VHD=100", "notes.txt=700", "sub/inner.vhdx=200",
                       "sub/deeper/deep.vhdx=500", "empty.vhdx=0"});
  testing::plant_tree(root_, public_, {"public-server.vhdx=50"});
  // 8 h, 15 min and 42,500 ms after midnight UTC, which must come out as 08:15:42.500 with the
  // milliseconds kept.
  const auto stamp = std::chrono::sys_days(std::chrono::year{2025} / 3 / 1) +
                     std::chrono::hours(8) + std::chrono::minutes(15) +
                     std::chrono::milliseconds(42500);
  ASSERT_TRUE(root_.ctx().fs->set_times(acme, stamp, stamp));

  const std::vector<DiskImage> images = discover_disk_images(root_.ctx());

  struct Row {
    const char* display;
    const char* kind;
    std::optional<std::string> package;
    std::string path;
    std::uint64_t size;
    bool running;
  };
  // The display name drops the package's suffix from the underscore on, so Acme.Linux_x1y2z3 shows
  // as Acme.Linux, while the package field keeps the full name.
  const Row expected[] = {
      {"WSL - Acme.Linux", "WSL", "Acme.Linux_x1y2z3", acme, 5 * kGiB, true},
      {"Docker - main (ext4.vhdx)", "Docker", "Docker/main",
       local + "\\Docker\\wsl\\main\\ext4.vhdx", 400, false},
      {"WSL - Plain", "WSL", "Plain", local + "\\Packages\\Plain\\LocalState\\ext4.vhdx", 300,
       true},
      // Equal sizes: WSL was found before Hyper-V.
      {"WSL - Plain", "WSL", "Plain", local + "\\Packages\\Plain\\LocalState\\vm.vhdx", 200, true},
      {"Hyper-V - inner.vhdx", "Hyper-V", std::nullopt, disks + "\\sub\\inner.vhdx", 200, false},
      {"Hyper-V - Server.VHD", "Hyper-V", std::nullopt, disks + "\\Server.VHD", 100, false},
      {"Hyper-V - public-server.vhdx", "Hyper-V", std::nullopt, public_ + "\\public-server.vhdx",
       50, false},
  };
  // Must stop the test on a mismatch, because the loop indexes expected by the position in images.
  ASSERT_EQ(images.size(), std::size(expected)) << wire::encode(images);
  for (std::size_t i = 0; i < images.size(); ++i) {
    const Row& row = expected[i];
    const DiskImage& image = images[i];
    SCOPED_TRACE(row.path);
    EXPECT_EQ(image.display_name, row.display);
    EXPECT_EQ(image.kind, row.kind);
    EXPECT_EQ(image.package, row.package);
    // Compared as Windows paths, since the spelling may differ from the one built here; the id, in
    // contrast, must be the very same text as the path.
    EXPECT_TRUE(winpath::same_path(image.path, row.path)) << image.path;
    EXPECT_EQ(image.id, image.path);
    EXPECT_EQ(image.size_bytes, row.size);
    EXPECT_EQ(image.running, row.running);
    EXPECT_EQ(image.note, row.running
                              ? std::optional<std::string>(
                                    "WSL is running. Compaction will run `wsl --shutdown` first.")
                              : std::nullopt);
    EXPECT_TRUE(image.last_modified.has_value());
  }
  EXPECT_EQ(images[0].last_modified, "2025-03-01T08:15:42.500+00:00");
  // Three WSL disks are listed, yet tasklist is asked once per program, wsl.exe first.
  EXPECT_EQ(root_.ctx().fs->read_file(tasklist_ + ".calls").value_or(""),
            "[/FI] [IMAGENAME eq wsl.exe] [/NH]\n[/FI] [IMAGENAME eq Docker Desktop.exe] [/NH]\n");
  // The keys in their order, absent values as null.
  const wire::Json first = wire::Json::parse(wire::encode(images[4]));
  std::vector<std::string> keys;
  for (const auto& item : first.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "displayName", "kind", "package", "path",
                                            "sizeBytes", "lastModified", "running", "note"}));
  EXPECT_TRUE(first["package"].is_null());
  EXPECT_TRUE(first["note"].is_null());
}

TEST_F(DiskImages, WithoutLocalAppDataOnlyHyperVDisksAreListedAndNoTasklistMeansNotRunning) {
  const std::string profile = root_.path("Bob");
  use_environment({{"USERPROFILE", profile}});
  // This disk lies where LOCALAPPDATA would usually point. It must stay unlisted, which shows that
  // the folder is not derived from USERPROFILE.
  testing::plant_tree(root_, root_.path("Bob\\AppData\\Local"),
                      {"Packages/Distro_1/LocalState/ext4.vhdx=10"});
  testing::plant_tree(root_, public_, {"public-server.vhdx=50"});

  const std::vector<DiskImage> images = discover_disk_images(root_.ctx());

  ASSERT_EQ(images.size(), 1u) << wire::encode(images);
  EXPECT_EQ(images[0].display_name, "Hyper-V - public-server.vhdx");
  EXPECT_FALSE(images[0].running);
}

TEST_F(DiskImages, ADockerDiskIsRunningOnlyWhenTasklistNamesDockerDesktop) {
  install_tasklist();
  if (IsSkipped()) return;
  // Overwrites the helper's answer, so now Docker Desktop is named and wsl.exe is not, and the two
  // running flags swap.
  ASSERT_TRUE(root_.ctx().fs->write_file(
      tasklist_ + ".answer", "Docker Desktop.exe            5150 Console    1    98,304 K\n"));
  const std::string local = root_.path("Cy\\Local");
  use_environment({{"LOCALAPPDATA", local}});
  testing::plant_tree(root_, local,
                      {"Docker/wsl/data/data.vhdx=20", "Packages/Ubuntu/LocalState/ext4.vhdx=10"});

  const std::vector<DiskImage> images = discover_disk_images(root_.ctx());

  ASSERT_EQ(images.size(), 2u) << wire::encode(images);
  // data.vhdx is accepted in a Docker folder, and at 20 bytes it comes before the WSL disk of 10.
  EXPECT_EQ(images[0].display_name, "Docker - data (data.vhdx)");
  EXPECT_TRUE(images[0].running);
  EXPECT_EQ(images[0].note, "Quit Docker Desktop before compacting.");
  EXPECT_EQ(images[1].display_name, "WSL - Ubuntu");
  EXPECT_FALSE(images[1].running);
  EXPECT_EQ(images[1].note, std::nullopt);
}

}  // namespace
}  // namespace corvantix::disk
