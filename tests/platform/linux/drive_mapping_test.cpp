// The mapping of Windows paths onto the stand-in root and back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/standin.h"
#include "support/temp_root.h"

namespace corvantix::platform::linux_standin {
namespace {

// Checks to_host and from_host against tables of path pairs, then on a real temporary root where
// links and letter case matter, and last the order in which default_root consults the environment.
// The tables write the root as "@", which with_root expands before comparing. One pair type serves
// both directions: the first table is read from Windows to host, the second from host to Windows.
struct Mapping {
  std::string windows;
  std::string host;  // "@" stands for the root
};

std::string with_root(const std::string& root, const std::string& text) {
  // Only a leading "@" is replaced, and what follows is appended directly: "@2/C" becomes
  // "/nonexistent/winroot2/C", a sibling of the root.
  return text.rfind('@', 0) == 0 ? root + text.substr(1) : text;
}

TEST(DriveMapping, WindowsPathsToHostPaths) {
  const std::string root = "/nonexistent/winroot";
  // Drive letters become upper case, Z: is the host's own root, and a path with a leading
  // backslash but no drive belongs to C:. In "C:\a\.\b\..\c" the ".." cancels "b", which leaves
  // a/c.
  const Mapping cases[] = {
      {"C:\\Users\\me\\file.txt", "@/C/Users/me/file.txt"},
      {"c:/Users/me", "@/C/Users/me"},
      {"C:\\", "@/C"},
      {"C:", "@/C"},
      {"C:\\a\\\\b\\", "@/C/a/b"},
      {"C:\\a\\.\\b\\..\\c", "@/C/a/c"},
      {"C:\\..\\..\\etc", "@/C/etc"},  // never above the drive
      {"D:\\data", "@/D/data"},
      {"d:\\data", "@/D/data"},
      {"Z:\\etc\\hosts", "/etc/hosts"},
      {"z:/", "/"},
      {"Z:", "/"},
      {"\\\\?\\C:\\x", "@/C/x"},
      {"\\Users", "@/C/Users"},
      {"\\\\server\\share\\f", "@/UNC/server/share/f"},
      {"rel\\sub\\f.txt", "rel/sub/f.txt"},
      {"..\\up", "../up"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_host(root, c.windows), with_root(root, c.host)) << c.windows;
    // A root given with a trailing slash must not put a double slash into the result.
    EXPECT_EQ(to_host(root + "/", c.windows), with_root(root, c.host)) << c.windows;
  }
}

TEST(DriveMapping, HostPathsToWindowsPaths) {
  const std::string root = "/nonexistent/winroot";
  // Only a single upper-case letter directly below the root counts as a drive, so "@/Cx" and
  // "@/c/x" come back under Z:. The "@2/C" row fails if the root is compared as a bare text
  // prefix.
  const Mapping cases[] = {
      {"C:\\Users\\me", "@/C/Users/me"},
      {"C:\\", "@/C"},
      {"C:\\", "@/C/"},
      {"D:\\x", "@/D/x"},
      {"Z:\\etc\\hosts", "/etc/hosts"},
      {"Z:\\", "/"},
      {"Z:\\nonexistent\\winroot\\Cx", "@/Cx"},
      {"Z:\\nonexistent\\winroot\\c\\x", "@/c/x"},
      {"Z:\\nonexistent\\winroot", "@"},
      {"Z:\\nonexistent\\winroot2\\C", "@2/C"},
      {"C:\\a\\b", "@//C//a/b"},
      {"rel\\x", "rel/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_host(root, with_root(root, c.host)), c.windows) << c.host;
  }
}

TEST(DriveMapping, RootReachedThroughALinkStillMapsToItsDrives) {
  testing::TempRoot temp;
  std::string link = temp.host_root() + "-link";
  ASSERT_EQ(::symlink(temp.host_root().c_str(), link.c_str()), 0);
  // The root is named by the link but the path by the real folder, so comparing the two as text
  // would not find the drive.
  EXPECT_EQ(from_host(link, temp.host_root() + "/C/Users"), "C:\\Users");
  // Removes the link itself, not the folder it points to.
  std::filesystem::remove(link);
}

TEST(DriveMapping, MissingCaseIsFoundInTheParentFolder) {
  testing::TempRoot temp;
  const std::string& root = temp.host_root();
  std::filesystem::create_directories(root + "/C/Data/Sub");
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // lookups.
  std::ofstream(root + "/C/Data/Sub/Report.TXT") << "x";

  const Mapping cases[] = {
      {"C:\\Data\\Sub\\Report.TXT", "@/C/Data/Sub/Report.TXT"},
      {"c:\\data\\sub\\report.txt", "@/C/Data/Sub/Report.TXT"},
      {"C:\\DATA\\SUB", "@/C/Data/Sub"},
      // Below the first missing component the given spelling stays.
      {"C:\\data\\New\\Deeper", "@/C/Data/New/Deeper"},
      {"C:\\data\\sub\\..\\SUB\\Missing.txt", "@/C/Data/Sub/Missing.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_host(root, c.windows), with_root(root, c.host)) << c.windows;
  }
}

TEST(DriveMapping, OfTwoCaseVariantsTheExactOneWinsThenTheSmallest) {
  testing::TempRoot temp;
  const std::string& root = temp.host_root();
  for (const char* name : {"b.txt", "B.txt", "b.TXT"}) {
    std::ofstream(root + "/C/" + name) << name;
  }
  // The exact spelling wins although "B.txt" sorts before it.
  EXPECT_EQ(to_host(root, "C:\\b.TXT"), root + "/C/b.TXT");
  // No file has this exact spelling. Upper case sorts before lower case in byte order, so "B.txt"
  // comes before "b.TXT" and "b.txt".
  EXPECT_EQ(to_host(root, "C:\\B.TXT"), root + "/C/B.txt");
}

TEST(DriveMapping, DefaultRootFollowsTheEnvironment) {
  // Saved and restored: this test changes the process environment.
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* n : {"CORVANTIX_WINROOT", "XDG_DATA_HOME", "HOME"}) {
    const char* v = std::getenv(n);
    saved.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
  }

  ::setenv("HOME", "/home/someone", 1);
  ::unsetenv("CORVANTIX_WINROOT");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(default_root(), "/home/someone/.local/share/corvantix/winroot");
  ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  // A relative XDG_DATA_HOME counts as unset, so the path under HOME stays.
  EXPECT_EQ(default_root(), "/home/someone/.local/share/corvantix/winroot");
  ::setenv("XDG_DATA_HOME", "/data/home/", 1);
  EXPECT_EQ(default_root(), "/data/home/corvantix/winroot");
  ::setenv("CORVANTIX_WINROOT", "/srv/winroot", 1);
  // This variable names the root itself: nothing is appended, and it wins while XDG_DATA_HOME is
  // still set.
  EXPECT_EQ(default_root(), "/srv/winroot");

  // The checks above are EXPECTs, so a failed one still reaches this loop.
  for (const auto& s : saved) {
    if (s.value) {
      ::setenv(s.name.c_str(), s.value->c_str(), 1);
    } else {
      ::unsetenv(s.name.c_str());
    }
  }
}

}  // namespace
}  // namespace corvantix::platform::linux_standin
