/*
 * Asks the known-folder port for real folders of the machine and checks the answers against the
 * file system and against each other. The first test looks at the form of each path and whether it
 * exists; the second looks at where some of them lie.
 */
#include <gtest/gtest.h>

#include "core/winpath.h"
#include "platform/known_folders.h"
#include "support/temp_root.h"

namespace corvantix::platform::win32 {
namespace {

TEST(Win32KnownFolders, EachFolderIsAnExistingAbsoluteFolderWithoutATrailingSeparator) {
  testing::TempRoot root;
  const KnownFolder folders[] = {
      KnownFolder::LocalAppData, KnownFolder::RoamingAppData, KnownFolder::Profile,
      KnownFolder::ProgramData,  KnownFolder::ProgramFiles,   KnownFolder::ProgramFilesX86,
      KnownFolder::Windows,      KnownFolder::System32,       KnownFolder::Desktop,
      KnownFolder::Downloads,    KnownFolder::Documents,      KnownFolder::StartMenuPrograms,
      KnownFolder::Temp,
  };
  for (KnownFolder f : folders) {
    // The assertions share one loop, so the trace adds the folder's enum value to a failure
    // message.
    SCOPED_TRACE(static_cast<int>(f));
    const auto path = root.ctx().folders->path(f);
    ASSERT_TRUE(path);
    EXPECT_TRUE(winpath::is_absolute(*path)) << *path;
    EXPECT_FALSE(winpath::is_separator(path->back())) << *path;
    auto info = root.ctx().fs->stat(*path);
    ASSERT_TRUE(info) << *path << ": " << info.error();
    EXPECT_TRUE(info->is_dir) << *path;
  }
}

TEST(Win32KnownFolders, FoldersSitWhereWindowsPutsThem) {
  testing::TempRoot root;
  auto& folders = *root.ctx().folders;
  const auto windows = folders.path(KnownFolder::Windows);
  const auto local = folders.path(KnownFolder::LocalAppData);
  const auto profile = folders.path(KnownFolder::Profile);
  ASSERT_TRUE(windows && local && profile);
  EXPECT_TRUE(winpath::same_path(*folders.path(KnownFolder::System32),
                                 winpath::join(*windows, "System32")));
  // The profile's location differs between machines, so the test checks how the folders relate,
  // not fixed paths.
  EXPECT_TRUE(winpath::is_within(*local, *profile)) << *local;
  // Compared as a path, not as plain text.
  EXPECT_TRUE(winpath::same_path(winpath::file_name(*local), "Local")) << *local;
}

}  // namespace
}  // namespace corvantix::platform::win32
