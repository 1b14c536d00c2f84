// The data folder and the two commands over it.
#include "common/shell_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/data_dir.h"
#include "common/fake_ports.h"
#include "support/temp_root.h"

namespace corvantix {
namespace {

using platform::KnownFolder;
using ::testing::ElementsAre;

// The temporary root's real file system, with known folders of the test's choosing.
void use_folders(testing::TempRoot& root, std::map<KnownFolder, std::string> folders) {
  // Replaces the whole folder lookup, so a known folder left out of the map is unresolved for the
  // code under test.
  root.ctx().folders = std::make_unique<testing::FixedFolders>(std::move(folders));
}

TEST(DataDir, IsCorvantixBelowLocalAppData) {
  platform::Context ctx;
  ctx.folders = std::make_unique<testing::FixedFolders>(std::map<KnownFolder, std::string>{
      {KnownFolder::LocalAppData, "C:\\Users\\u\\AppData\\Local"}});
  EXPECT_EQ(data_dir(ctx), "C:\\Users\\u\\AppData\\Local\\Corvantix");
}

TEST(DataDir, UnresolvedWithoutTheKnownFolder) {
  platform::Context ctx;
  // With no base folder there must be no path at all, rather than a bare "\\Corvantix".
  ctx.folders = std::make_unique<testing::FixedFolders>(std::map<KnownFolder, std::string>{});
  EXPECT_EQ(data_dir(ctx), std::nullopt);
}

TEST(OpenDataFolder, CreatesTheFolderShowsItWithExplorerByFullPathAndAnswersIt) {
  testing::TempRoot root;
  use_folders(root, {{KnownFolder::LocalAppData, root.path("Local")},
                     {KnownFolder::Windows, "C:\\Windows"}});
  auto launcher = std::make_unique<testing::RecordingLauncher>();
  // The launcher is moved into the context below, so this pointer is the way to read its record
  // afterwards.
  auto* recorded = launcher.get();
  root.ctx().processes = std::move(launcher);

  auto answer = open_data_folder(root.ctx());
  ASSERT_TRUE(answer) << answer.error();
  const std::string expected = root.path("Local\\Corvantix");
  EXPECT_EQ(*answer, expected);
  // Looks the folder up in the file system, since a correct answer alone would not prove that it
  // was created.
  auto info = root.ctx().fs->stat(expected);
  ASSERT_TRUE(info) << info.error();
  EXPECT_TRUE(info->is_dir);
  auto started = recorded->started();
  ASSERT_EQ(started.size(), 1u);
  // The program path is built from the Windows known folder, so the start does not depend on a
  // search path.
  EXPECT_EQ(started[0].program, "C:\\Windows\\explorer.exe");
  EXPECT_THAT(started[0].args, ElementsAre(expected));
}

// Creating the folder decides success and showing it is an extra, so a failed start still answers
// the path.
TEST(OpenDataFolder, AnExplorerThatCannotStartIsIgnored) {
  testing::TempRoot root;
  use_folders(root, {{KnownFolder::LocalAppData, root.path("Local")},
                     {KnownFolder::Windows, root.path("NoWindows")}});
  root.ctx().processes = std::make_unique<testing::RecordingLauncher>("file not found");
  auto answer = open_data_folder(root.ctx());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, root.path("Local\\Corvantix"));
}

TEST(OpenDataFolder, FailsWithoutTheLocalAppDataFolder) {
  testing::TempRoot root;
  // The Windows folder is present, so the missing LocalAppData entry is the one cause left for the
  // failure.
  use_folders(root, {{KnownFolder::Windows, "C:\\Windows"}});
  auto launcher = std::make_unique<testing::RecordingLauncher>();
  auto* recorded = launcher.get();
  root.ctx().processes = std::move(launcher);
  auto answer = open_data_folder(root.ctx());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "no local data dir");
  // The failure must come before the launch, or Explorer would open with no folder to show.
  EXPECT_TRUE(recorded->started().empty());
}

TEST(OpenDataFolder, AnswersTheCreationErrorText) {
  testing::TempRoot root;
  // A file where the folder's parent should be.
  use_folders(root, {{KnownFolder::LocalAppData, root.write("Local", "a file")},
                     {KnownFolder::Windows, "C:\\Windows"}});
  root.ctx().processes = std::make_unique<testing::RecordingLauncher>();
  auto answer = open_data_folder(root.ctx());
  ASSERT_FALSE(answer);
  // Repeats the same creation to get the expected text from the file system itself, as its wording
  // can differ between systems. The file named "Local" still blocks the path, so this second
  // attempt fails for the same reason as the first.
  Status direct = root.ctx().fs->create_directories(root.path("Local\\Corvantix"));
  ASSERT_FALSE(direct);
  EXPECT_EQ(answer.error(), direct.error());
}

}  // namespace
}  // namespace corvantix
