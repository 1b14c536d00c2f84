// Showing paths in Explorer: the absolute and normalised checks, the allowed and the
// scanned roots, and what Explorer is asked to show.
#include "cleanup/reveal.h"

#include <gtest/gtest.h>

#include "cleanup/cleanup_fixture.h"
#include "core/text.h"

namespace corvantix::cleanup {
namespace {

using testing::CleanupRoot;
using testing::RecordingShell;
using testing::ShellCall;

// Checks which paths may be shown and which shell call each one leads to. The fixture writes one
// file below a profile folder and sets the environment variables from which the allowed roots are
// derived. Two helpers turn a Status into plain text, so refusals and successes compare as
// strings, and both send their calls to the same recording shell. Its list grows throughout a
// test, so the calls are compared in order at the end.
class Reveal : public ::testing::Test {
 protected:
  Reveal() {
    root_.write("me\\Documents\\report.txt", "r");
    // ProgramData points to a drive that is expected not to exist, so a path can pass the root
    // check and still have no folder to show.
    use_env(
        {{"USERPROFILE", profile()}, {"SystemDrive", "C:"}, {"ProgramData", "Y:\\ProgramData"}});
  }
  // Replaces the whole environment and adds nothing to the old one, so a variable left out of the
  // new map no longer provides an allowed root.
  void use_env(std::map<std::string, std::string> vars) {
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(std::move(vars));
  }
  std::string profile() const { return root_.path("me"); }

  // "" for success, else the error text; the calls Explorer got.
  std::string reveal(const std::string& path) {
    Status shown = reveal_path(root_.ctx(), shell_, path);
    return shown ? "" : shown.error();
  }
  std::string reveal_scanned(const std::string& path, const std::vector<std::string>& roots) {
    Status shown = reveal_scanned_path(root_.ctx(), shell_, path, roots);
    return shown ? "" : shown.error();
  }

  CleanupRoot root_;
  RecordingShell shell_;
};

TEST_F(Reveal, PathsMustBeAbsoluteAndNormalised) {
  struct Case {
    std::string path, error;
  };
  const Case cases[] = {
      {"Downloads\\a.txt", "path must be absolute"},
      {"C:folder\\a.txt", "path must be absolute"},
      {"\\folder\\a.txt", "path must be absolute"},
      {"", "path must be absolute"},
      {"C:\\Users\\me\\..\\x", "path must be normalized"},
      {"C:/Users/me/../x", "path must be normalized"},
      {"\\\\?\\C:\\Users\\.\\x", "path must be normalized"},
      {"\\\\server\\share\\..\\x", "path must be normalized"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reveal(c.path), c.error) << c.path;
    EXPECT_EQ(reveal_scanned(c.path, {"C:\\"}), c.error) << c.path;
  }
  EXPECT_TRUE(shell_.calls().empty());
}

TEST_F(Reveal, AFileIsSelectedAFolderOpenedAndAMissingPathShowsItsNearestFolder) {
  const std::string file = root_.path("me\\Documents\\report.txt");
  const std::string missing = root_.path("me\\Gone\\x.txt");
  EXPECT_EQ(reveal(file), "");
  EXPECT_EQ(reveal(root_.path("me\\Documents")), "");
  // Neither x.txt nor Gone exists, so the climb ends at the profile folder. The next path climbs
  // in the same way to C:\.
  EXPECT_EQ(reveal(missing), "");
  EXPECT_EQ(reveal("C:\\no-such-folder-here\\x.txt"), "");  // anywhere on the system drive
  EXPECT_EQ(shell_.calls(), (std::vector<ShellCall>{{"select", file},
                                                    {"folder", root_.path("me\\Documents")},
                                                    {"folder", profile()},
                                                    {"folder", "C:\\"}}));
}

TEST_F(Reveal, OnlyTheFoldersOfTheListedVariablesAreAllowed) {
  EXPECT_EQ(reveal("D:\\Games\\save.dat"), "path outside allowed roots");
  EXPECT_EQ(reveal("Y:\\ProgramData\\x"), "no existing ancestor");  // allowed, but no drive Y:

  // Without SystemDrive the profile is the only root left. With it, the refusals below could not
  // be seen for a tree on that drive.
  use_env({{"USERPROFILE", profile()}});
  const std::string file = root_.path("me\\Documents\\report.txt");
  std::string lower_drive = file;
  // Setting bit 0x20 makes an ASCII capital small and leaves a small letter alone: 'C' (0x43)
  // becomes 'c' (0x63).
  lower_drive[0] = static_cast<char>(lower_drive[0] | 0x20);
  EXPECT_EQ(reveal(lower_drive), "");  // drive letters in either case
  std::string other_case = file;
  other_case.replace(other_case.find("\\me\\"), 4, "\\ME\\");
  EXPECT_EQ(reveal(other_case), "path outside allowed roots");             // other names exactly
  EXPECT_EQ(reveal(root_.path("mess\\x")), "path outside allowed roots");  // whole names only
}

TEST_F(Reveal, ScannedPathsMustLieInsideAScannedRoot) {
  const std::string data = root_.path("Data");
  root_.write("Data\\sub\\f.txt", "f");
  // Two trailing separators are added and all of them then turned into forward slashes, so the
  // root check has to cope with both spellings.
  std::string spelled_root = winpath::to_backslashes(data) + "\\\\";
  for (char& c : spelled_root) {
    if (c == '\\') c = '/';
  }
  struct Case {
    std::string path;
    std::vector<std::string> roots;
    std::string error;
  };
  // Unlike the allowed roots, scanned roots match folder names in either case. "Database" starts
  // with "Data" but is another folder, and an empty root list admits nothing.
  const Case cases[] = {
      {ascii_lower(data) + "\\sub\\f.txt", {spelled_root}, ""},
      {data, {spelled_root}, ""},
      {data + "base\\f.txt", {spelled_root}, "path outside scanned roots"},
      {data + "\\sub\\f.txt", {}, "path outside scanned roots"},
      {"D:\\Database\\f.txt", {"D:/Data/"}, "path outside scanned roots"},
      {"d:\\data\\sub\\f.txt", {"D:/Data/"}, "no existing ancestor"},
  };
  for (const Case& c : cases) EXPECT_EQ(reveal_scanned(c.path, c.roots), c.error) << c.path;
  // Only the first two cases reach the shell. The assertion ends the test before the indexing
  // below could run past a shorter list.
  ASSERT_EQ(shell_.calls().size(), 2u);
  EXPECT_EQ(shell_.calls()[0].what, "select");
  EXPECT_EQ(shell_.calls()[1], (ShellCall{"folder", data}));
}

TEST_F(Reveal, ExplorerThatDoesNotStartIsTheErrorExceptForTheRecycleBin) {
  RecordingShell failing("The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(reveal_path(root_.ctx(), failing, profile()).error(),
            "The system cannot find the file specified. (os error 2)");
  // A failed start is not reported here. The second call, on the working recorder, shows the
  // request itself, which carries an empty path.
  open_recycle_bin(failing);
  open_recycle_bin(shell_);
  EXPECT_EQ(shell_.calls(), (std::vector<ShellCall>{{"recycle-bin", ""}}));
}

}  // namespace
}  // namespace corvantix::cleanup
