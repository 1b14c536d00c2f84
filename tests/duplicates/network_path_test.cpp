// The path texts of the duplicate finder: which paths lie on the network (a text rule
// plus the drive type of the letter), the display form of resolved paths, the key.
#include "duplicates/network_path.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "support/fake_volumes.h"
#include "support/temp_root.h"

namespace corvantix::duplicates {
namespace {

using platform::DriveType;
using testing::FakeDrive;
using testing::FakeVolumes;

// The drive types are kept per letter for the life of the process: in these tests N: is
// always a network drive and C: a fixed one.
std::unique_ptr<platform::Volumes> test_drives() {
  return std::make_unique<FakeVolumes>(
      std::map<char, FakeDrive>{{'C', {DriveType::fixed}}, {'N', {DriveType::remote}}});
}

TEST(IsNetworkPath, ClassifiesByTheBeginningOfTheText) {
  testing::TempRoot root;
  root.ctx().volumes = test_drives();
  struct Case {
    const char* label;
    std::string path;
    bool network;
  } cases[] = {
      {"UNC path", "\\\\server\\share\\file.txt", true},
      {"UNC with forward slashes", "//server/share", true},
      {"verbatim UNC", "\\\\?\\UNC\\server\\share", true},
      {"verbatim UNC in any case", "\\\\?\\unc\\server\\share", true},
      {"two separators after the verbatim prefix", "\\\\?\\\\\\x", true},
      {"verbatim path on a fixed drive", "\\\\?\\C:\\data", false},
      {"mapped network drive", "N:\\x", true},
      {"mapped network drive, lower case", "n:/x", true},
      {"verbatim path on a network drive", "\\\\?\\N:\\x", true},
      {"fixed drive", "C:\\Users\\a.txt", false},
      {"letter without a drive", "Q:\\x", false},
      {"empty", "", false},
      {"a single letter", "N", false},
      {"one character after the verbatim prefix", "\\\\?\\C", false},
      {"relative path", "docs\\a.txt", false},
      {"a single separator", "\\", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_network_path(root.ctx(), c.path), c.network) << c.label << ": " << c.path;
  }
}

TEST(StripVerbatimPrefix, RemovesOnlyTheLeadingPrefix) {
  struct Case {
    std::string path;
    std::string shown;
  } cases[] = {
      {"\\\\?\\C:\\Data", "C:\\Data"},
      {"\\\\?\\UNC\\server\\share\\Data", "\\\\server\\share\\Data"},
      {"\\\\?\\unc\\server\\share", "unc\\server\\share"},  // only upper-case UNC
      {"C:\\Data\\\\?\\x", "C:\\Data\\\\?\\x"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"", ""},
      {"C:\\bad\xff", "C:\\bad\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_verbatim_prefix(c.path), c.shown) << c.path;
}

TEST(PathKey, FoldsAsciiCaseAndSlashesOnly) {
  EXPECT_EQ(path_key("D:/Photos/\xC3\x84rger.JPG"), "d:\\photos\\\xC3\x84rger.jpg");
}

}  // namespace
}  // namespace corvantix::duplicates
