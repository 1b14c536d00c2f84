// The main-executable guess over folder trees: the icon path, the uninstall commands and
// their folder, the install folder with its depth limit and skipped folders, Program
// Files and PATH; remote paths are never touched.
#include "apps/main_executable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "apps/path_key.h"
#include "common/fake_ports.h"
#include "core/winpath.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"
#ifndef _WIN32
#include "platform/linux/standin.h"
#endif

namespace corvantix::apps {
namespace {

// Records every path the search asks about.
class AskedPaths final : public testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // The comma operator notes the path first and then returns the wrapped file system's answer, so
  // a path is recorded even when the call fails.
  bool exists(const std::string& p) const override { return note(p), inner().exists(p); }
  Result<platform::FileInfo> stat(const std::string& p) const override {
    return note(p), inner().stat(p);
  }
  Result<platform::FileInfo> lstat(const std::string& p) const override {
    return note(p), inner().lstat(p);
  }
  Result<std::vector<platform::DirEntry>> list_dir(const std::string& p) const override {
    return note(p), inner().list_dir(p);
  }
  // Returns a copy taken under the lock, so the caller can loop over it while further calls are
  // being recorded.
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  void note(const std::string& p) const {
    std::lock_guard lock(mutex_);
    asked_.push_back(p);
  }
  // Mutable because the overridden calls are const yet have to lock and append.
  mutable std::mutex mutex_;
  mutable std::vector<std::string> asked_;
};

class MainExecutable : public ::testing::Test {
 protected:
  MainExecutable() {
    // PATH holds one useful folder, an empty entry, a remote share and a folder that is never
    // created. The search has to get past the last three, and the remote-path test relies on the
    // share being there.
    root_.ctx().env =
        std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{
            {"ProgramFiles", root_.path("Program Files")},
            {"PATH", root_.path("bin") + ";;\\\\host\\share;" + root_.path("none")}});
  }
  // Returns the full path of the new file, which the tests pass through path_key to get the form
  // the search answers in.
  std::string file(const std::string& relative) { return root_.write(relative, "MZ"); }
  std::optional<std::string> find(const InstalledApp& app) {
    return find_main_executable(root_.ctx(), app);
  }
  // Only the name is filled in. Each test then adds just the clues it is about, so a result can be
  // traced to them.
  static InstalledApp named(std::string name) {
    InstalledApp app;
    app.name = std::move(name);
    return app;
  }

  testing::TempRoot root_;
};

// The name "Zz" matches none of the files, which leaves the icon path as the only clue. An index
// is cut off only when it is a number: for "paint.exe,x" the whole text is taken as the path, and
// no such file exists.
TEST_F(MainExecutable, IconPathWithOrWithoutQuotesAndIndex) {
  const std::string paint = file("Paint\\paint.exe");
  const std::string comma = file("Odd\\a,b.exe");
  struct Case {
    std::string icon;
    std::optional<std::string> found;
  } cases[] = {
      {"\"" + paint + "\",-101", path_key(paint)},
      {" " + paint + " , 0 ", path_key(paint)},
      {"\"" + paint + "\"", path_key(paint)},
      {comma, path_key(comma)},  // "b.exe" after the comma is no index: taken whole
      {paint + ",x", std::nullopt},
      {root_.path("Paint\\missing.exe") + ",0", std::nullopt},
      {root_.path("Paint\\paint.ico") + ",0", std::nullopt},
  };
  for (const Case& c : cases) {
    InstalledApp app = named("Zz");
    app.icon_path = c.icon;
    EXPECT_EQ(find(app), c.found) << c.icon;
  }
}

TEST_F(MainExecutable, AnUninstallerIsNotTheProgramButItsFolderIsSearched) {
  // Rejected as the program because of its name, but its folder leads to InnoApp.exe, which
  // matches the first word of the app's name.
  const std::string unins = file("Inno App\\unins000.exe");
  const std::string app_exe = file("Inno App\\InnoApp.exe");
  InstalledApp app = named("InnoApp Editor");
  app.icon_path = unins;  // an installer name is never the icon's program
  app.uninstall_string = "\"" + unins + "\" /SILENT";
  EXPECT_EQ(find(app), path_key(app_exe));

  const std::string tool = file("Tool\\tool.exe");
  // No quotes this time, so the program has to be told apart from its argument. tool.exe is no
  // installer name and may be the answer although it does not resemble "InnoApp Editor".
  app.uninstall_string = tool + " --remove";
  EXPECT_EQ(find(app), path_key(tool));
}

TEST_F(MainExecutable, InstallFolderSearchRules) {
  // A name match anywhere within the depth limit goes before the lone-executable rule: in the
  // first case x.exe is alone at the top, yet a\b\paint.exe wins. In the second, a\x.exe and
  // a\y.exe come as a pair so that neither can be taken as the only executable of its folder.
  struct Case {
    const char* label;
    std::vector<std::string> files;
    std::optional<std::string> found;  // relative to the install folder
  } cases[] = {
      {"a match two levels down", {"a\\b\\paint.exe", "a\\other.exe", "x.exe"}, "a\\b\\paint.exe"},
      {"three levels down is too deep",
       {"a\\b\\c\\paint.exe", "a\\x.exe", "a\\y.exe"},
       std::nullopt},
      {"a skipped folder is not entered",
       {"Resources\\paint.exe", "node_modules\\paint.exe"},
       std::nullopt},
      {"the only executable of a folder", {"runner.exe", "readme.txt"}, "runner.exe"},
      {"two that do not match", {"one.exe", "two.exe"}, std::nullopt},
      {"a match here wins over sub-folders", {"sub\\paint.exe", "PaintApp.exe"}, "PaintApp.exe"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new folder for each case; files left by an earlier one would upset the lone-executable
    // rule.
    const std::string folder = "Install" + std::to_string(n++);
    for (const std::string& f : c.files) file(folder + "\\" + f);
    InstalledApp app = named("Paint Studio");
    // The quotes and the closing backslash both have to be stripped before the folder can be
    // opened.
    app.install_location = "\"" + root_.path(folder) + "\\\"";  // as installers quote it
    std::optional<std::string> want;
    if (c.found) want = path_key(root_.path(folder + "\\" + *c.found));
    EXPECT_EQ(find(app), want);
  }
}

TEST_F(MainExecutable, ABareSystemFolderLendsNoProgramItsExecutable) {
  // Lies outside the temporary root, directly below C:\Program Files, so it borrows the last part
  // of the root's path for a name of its own and is removed at the end of the test.
  const std::string other =
      "C:\\Program Files\\CorvantixOther" + root_.dir().substr(root_.dir().rfind('\\') + 1);
  ASSERT_TRUE(root_.ctx().fs->create_directories(other));
  ASSERT_TRUE(root_.ctx().fs->write_file(other + "\\other.exe", "MZ"));
  ASSERT_TRUE(root_.ctx().fs->write_file("C:\\Program Files\\unins000.exe", "MZ"));
  // Four ways to arrive at the same folder: with a trailing backslash, in quotes, in lower case
  // with forward slashes, and as the folder of an uninstall command.
  struct Case {
    std::optional<std::string> location, uninstall;
  } cases[] = {
      {"C:\\Program Files\\", std::nullopt},
      {"\"C:\\Program Files\"", std::nullopt},
      {"c:/program files", std::nullopt},
      {std::nullopt, "\"C:\\Program Files\\unins000.exe\" /SILENT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location.value_or(c.uninstall.value_or("")));
    InstalledApp app = named("Zed Viewer");
    app.install_location = c.location;
    app.uninstall_string = c.uninstall;
    // other.exe is the lone executable one level down, so searching the system folder like an
    // install folder would hand it to a program it has nothing to do with.
    EXPECT_EQ(find(app), std::nullopt);
  }
  (void)root_.ctx().fs->remove_all(other);
  (void)root_.ctx().fs->remove_file("C:\\Program Files\\unins000.exe");
}

TEST_F(MainExecutable, OfSeveralMatchesTheOneListedLaterWins) {
  file("Both\\app.exe");
  file("Both\\app-helper.exe");
  // The listing order belongs to the file system, so the expected winner is read from a listing
  // instead of being assumed. Both names match "App".
  auto listed = root_.ctx().fs->list_dir(root_.path("Both"));
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 2u);
  InstalledApp app = named("App");
  app.install_location = root_.path("Both");
  EXPECT_EQ(find(app), path_key(root_.path("Both\\" + listed->back().name)));
}

// These apps carry no icon, command or folder, which leaves the name to be looked up. The key is
// its first word: "acme" and "zapper" are long enough, while "go" has two bytes and finds nothing
// although bin\go.exe exists.
TEST_F(MainExecutable, ProgramFilesAndPathNeedAKeyOfThreeBytes) {
  const std::string acme = file("Program Files\\ACME\\bin\\acme.exe");
  const std::string zapper = file("bin\\zapper.exe");
  file("bin\\go.exe");
  EXPECT_EQ(find(named("Acme Studio")), path_key(acme));
  EXPECT_EQ(find(named("Zapper 2")), path_key(zapper));
  EXPECT_EQ(find(named("Go Tools")), std::nullopt);
  EXPECT_EQ(find(named("Nothing Here")), std::nullopt);
}

TEST_F(MainExecutable, RemotePathsAreNeverTouched) {
  auto asked = std::make_unique<AskedPaths>(std::move(root_.ctx().fs));
  // Taken before ownership moves into the context. The object stays alive there, so the reference
  // remains usable for reading the record afterwards.
  AskedPaths& fs = *asked;
  root_.ctx().fs = std::move(asked);
  // Each field spells the remote location differently: plain, quoted, with forward slashes and in
  // the "\\?\UNC" form.
  InstalledApp app = named("Remote Thing");
  app.icon_path = "\\\\host\\share\\remote.exe,0";
  app.uninstall_string = "\"\\\\host\\share\\unins000.exe\" /S";
  app.quiet_uninstall_string = "//host/share/remote.exe /quiet";
  app.install_location = "\\\\?\\UNC\\host\\share\\Remote";
  EXPECT_EQ(find(app), std::nullopt);
  // NT and relative forms: only "X:\..." is ever asked about.
  InstalledApp nt = named("Remote Thing");
  nt.icon_path = "\\??\\UNC\\host\\share\\remote.exe,0";
  nt.uninstall_string = "\"\\Device\\Mup\\host\\share\\unins000.exe\" /S";
  nt.quiet_uninstall_string = "share\\remote.exe /quiet";
  nt.install_location = "\\??\\UNC\\host\\share\\Remote";
  EXPECT_EQ(find(nt), std::nullopt);
  // The record covers both searches, and with them the remote entry in PATH.
  for (const std::string& p : fs.asked()) {
    EXPECT_TRUE(winpath::is_drive_absolute(p)) << p;
  }
  // Without this the loop above would pass on an empty record and prove nothing.
  EXPECT_FALSE(fs.asked().empty());  // the local steps still ran
}

#ifndef _WIN32
TEST_F(MainExecutable, ALinkedFolderIsNotEntered) {
  // Would be found twice over if the link were followed, as a name match and as the only
  // executable of its folder.
  file("Target\\paint.exe");
  ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("Linked")).ok());
  std::filesystem::create_directory_symlink(
      platform::linux_standin::to_host(root_.host_root(), root_.path("Target")),
      platform::linux_standin::to_host(root_.host_root(), root_.path("Linked\\inner")));
  InstalledApp app = named("Paint Studio");
  app.install_location = root_.path("Linked");
  EXPECT_EQ(find(app), std::nullopt);
  app.install_location = root_.path("Linked\\inner");  // the folder itself a link
  EXPECT_EQ(find(app), std::nullopt);
}
#endif

TEST(InstallerNames, ByFileNameIgnoringCase) {
  for (const char* yes :
       {"C:\\a\\unins000.exe", "C:\\a\\Uninstall.exe", "SETUP.EXE", "c:/x/MsiExec.exe"}) {
    EXPECT_TRUE(is_installer_name(yes)) << yes;
  }
  // The whole file name has to fit: "setup64.exe" is not "setup.exe", a folder called "unins" does
  // not count, and a path ending in a backslash has no file name to judge.
  for (const char* no : {"C:\\unins\\app.exe", "setup64.exe", "C:\\a\\", ""}) {
    EXPECT_FALSE(is_installer_name(no)) << no;
  }
  // Slashes become backslashes and only ASCII letters are lowered, so the capital Ä survives next
  // to "pp".
  EXPECT_EQ(path_key("C:/Program Files/ÄPP/App.EXE"), "c:\\program files\\Äpp\\app.exe");
}

}  // namespace
}  // namespace corvantix::apps
