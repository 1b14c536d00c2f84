// The shell's open of a health URI: ShellExecuteExW gets the whole text as one URI, so a
// command interpreter's "&" and ">" in it run nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/shell_open.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

TEST(ShellOpenWin32, AUriIsOpenedWholeAndAnUnhandledSchemeIsTheSystemsError) {
  testing::TempRoot root;
  const std::string marker = root.path("marker");
  auto shell = make_shell_open(root.ctx());
  // Nothing on these machines handles ms-settings: (Wine has no Settings app).
  const Status opened = shell->open_uri("ms-settings:x&echo x>" + marker);
  ASSERT_FALSE(opened.ok());
  EXPECT_THAT(opened.error(), ::testing::HasSubstr("(os error "));
  // The open is done when the call returns (no asynchronous hand-over): had a command
  // interpreter read the text, its echo would have written the marker.
  EXPECT_FALSE(root.ctx().fs->exists(marker));
}

}  // namespace
}  // namespace corvantix::platform
