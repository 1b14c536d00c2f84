// Contract of the known-folder port, the same in both builds.
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include "core/winpath.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

TEST(KnownFoldersPort, EveryFolderIsAnAbsoluteWindowsPath) {
  testing::TempRoot root;
  auto& folders = *root.ctx().folders;
  for (auto f :
       {KnownFolder::LocalAppData, KnownFolder::RoamingAppData, KnownFolder::Profile,
        KnownFolder::ProgramData, KnownFolder::ProgramFiles, KnownFolder::ProgramFilesX86,
        KnownFolder::Windows, KnownFolder::System32, KnownFolder::Desktop, KnownFolder::Downloads,
        KnownFolder::Documents, KnownFolder::StartMenuPrograms, KnownFolder::Temp}) {
    auto p = folders.path(f);
    // Stops before the empty result is dereferenced, and prints the enum's number because there is
    // no path to show.
    ASSERT_TRUE(p) << static_cast<int>(f);
    EXPECT_TRUE(winpath::is_absolute(*p)) << *p;
  }
}

TEST(KnownFoldersPort, UserFoldersLieInTheProfileAndExist) {
  testing::TempRoot root;
  auto& folders = *root.ctx().folders;
  auto& fs = *root.ctx().fs;
  // Dereferenced unchecked, relying on the rule of the test above that every folder listed there
  // has a path.
  auto profile = *folders.path(KnownFolder::Profile);
  EXPECT_TRUE(winpath::is_within(*folders.path(KnownFolder::LocalAppData), profile));
  EXPECT_TRUE(winpath::is_within(*folders.path(KnownFolder::RoamingAppData), profile));
  EXPECT_TRUE(winpath::is_within(*folders.path(KnownFolder::System32),
                                 *folders.path(KnownFolder::Windows)));
  // Only these six have to exist as directories. Others, such as Desktop or Downloads, need just
  // an absolute path, as the first test checks.
  for (auto f : {KnownFolder::Profile, KnownFolder::LocalAppData, KnownFolder::RoamingAppData,
                 KnownFolder::Windows, KnownFolder::System32, KnownFolder::Temp}) {
    // The path goes to the file system port of the same context unchanged, so this also checks
    // that the two ports agree on what a Windows path means.
    auto info = fs.stat(*folders.path(f));
    ASSERT_TRUE(info) << *folders.path(f) << ": " << info.error();
    EXPECT_TRUE(info->is_dir) << *folders.path(f);
  }
}

}  // namespace
}  // namespace corvantix::platform
