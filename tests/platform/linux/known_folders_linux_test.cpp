// Known folders of the stand-in: the Windows layout for the host's user.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

// USER is "bob" just while the TempRoot is built and is put back before the first path is asked
// for, so the expected paths hold only if the user name is taken during construction.
TEST(LinuxKnownFolders, WindowsLayoutForTheUser) {
  const char* old = std::getenv("USER");
  // The text is copied before setenv runs, because setenv may invalidate the pointer getenv gave.
  // An unset USER is kept as nullopt, so it is unset again afterwards and not left as an empty
  // string.
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("USER", "bob", 1);
  testing::TempRoot root;
  if (saved) {
    ::setenv("USER", saved->c_str(), 1);
  } else {
    ::unsetenv("USER");
  }

  const std::pair<KnownFolder, const char*> expected[] = {
      {KnownFolder::Profile, "C:\\Users\\bob"},
      {KnownFolder::LocalAppData, "C:\\Users\\bob\\AppData\\Local"},
      {KnownFolder::RoamingAppData, "C:\\Users\\bob\\AppData\\Roaming"},
      {KnownFolder::Desktop, "C:\\Users\\bob\\Desktop"},
      {KnownFolder::Downloads, "C:\\Users\\bob\\Downloads"},
      {KnownFolder::Documents, "C:\\Users\\bob\\Documents"},
      {KnownFolder::StartMenuPrograms,
       "C:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
      {KnownFolder::Temp, "C:\\Users\\bob\\AppData\\Local\\Temp"},
      {KnownFolder::ProgramData, "C:\\ProgramData"},
      {KnownFolder::ProgramFiles, "C:\\Program Files"},
      {KnownFolder::ProgramFilesX86, "C:\\Program Files (x86)"},
      {KnownFolder::Windows, "C:\\Windows"},
      {KnownFolder::System32, "C:\\Windows\\System32"},
  };
  for (const auto& [folder, path] : expected) {
    EXPECT_EQ(root.ctx().folders->path(folder), path);
    auto info = root.ctx().fs->stat(path);
    // ASSERT, because the next line dereferences info. A folder has to exist on the drive as well
    // as have the right name.
    ASSERT_TRUE(info) << path << ": " << info.error();
    EXPECT_TRUE(info->is_dir) << path;
  }
}

}  // namespace
}  // namespace corvantix::platform
