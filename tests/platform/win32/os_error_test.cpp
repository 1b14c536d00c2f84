// Error texts of the Win32 ports: the system's message, trimmed, then the code.
#include "platform/win32/os_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/win32/wine.h"
#include "support/temp_root.h"

namespace corvantix::platform::win32 {
namespace {

using ::testing::EndsWith;
using ::testing::Not;

TEST(Win32OsError, TextIsTheTrimmedMessageThenTheCode) {
  struct Case {
    DWORD code;
    const char* suffix;
  };
  for (const Case& c :
       {Case{ERROR_FILE_NOT_FOUND, " (os error 2)"}, Case{ERROR_PATH_NOT_FOUND, " (os error 3)"},
        Case{ERROR_ACCESS_DENIED, " (os error 5)"}}) {
    const std::string text = os_error_text(c.code);
    ASSERT_THAT(text, EndsWith(c.suffix)) << text;
    const std::string message = text.substr(0, text.size() - std::string(c.suffix).size());
    EXPECT_FALSE(message.empty()) << text;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_THAT(message, Not(EndsWith(" "))) << text;
    EXPECT_NE(message, "Unknown error") << text;
  }
}

TEST(Win32OsError, CodeWithoutASystemMessageStillNamesTheCode) {
  // The customer bit: no system message can exist for it.
  EXPECT_EQ(os_error_text(0x2000ABCDu), "Unknown error (os error 536914893)");
}

TEST(Win32OsError, MissingFileGivesTheWindowsText) {
  testing::TempRoot root;
  auto r = root.ctx().fs->read_file(root.path("missing.txt"));
  ASSERT_FALSE(r);
  if (testing::running_under_wine()) {
    // Wine words its messages differently; the form is the same.
    EXPECT_THAT(r.error(), EndsWith(". (os error 2)"));
  } else {
    EXPECT_EQ(r.error(), "The system cannot find the file specified. (os error 2)");
  }
}

}  // namespace
}  // namespace corvantix::platform::win32
