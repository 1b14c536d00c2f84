// The deletion path check over Windows path texts, with the system's answers given.
#include "cleanup/path_safety.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/fake_ports.h"
#include "support/temp_root.h"

namespace corvantix::cleanup {
namespace {

// Builds the facts for a machine that exists only in this test: the callbacks compare path texts
// and ask no real system, so the table gives the same answers on any host. Tests that need one
// fact changed alter their own copy, since the function returns by value.
DeletePathFacts sample_facts() {
  DeletePathFacts facts;
  facts.system_root = "C:\\Windows";
  facts.program_files = "C:\\Program Files";
  facts.program_files_x86 = "C:\\Program Files (x86)";
  facts.program_data = "C:\\ProgramData";
  facts.is_network_drive = [](char letter) { return letter == 'n' || letter == 'N'; };
  // The three answers differ in meaning: true is a link, false is an existing plain entry, and an
  // empty optional is a path that is not there. The table expects "ok" for both of the last two,
  // so a missing file is not refused for being missing.
  facts.is_reparse_point = [](const std::string& path) -> std::optional<bool> {
    if (path == "C:\\Users\\Ann\\link" || path == "C:\\Users\\Ann\\OneDrive\\link") return true;
    if (path == "C:\\Users\\Ann\\Documents\\report.docx") return false;
    return std::nullopt;  // does not exist
  };
  // Only two paths have a final place. For junction\kernel32.dll the reparse callback above has no
  // answer, so the System32 path returned here is the sole reason for the refusal under the system
  // root. Every other path gets an empty optional, which has to leave the earlier verdict as it
  // is.
  facts.final_path = [](const std::string& path) -> std::optional<std::string> {
    if (path == "C:\\Users\\Ann\\junction\\kernel32.dll") {
      return "C:\\Windows\\System32\\kernel32.dll";
    }
    if (path == "C:\\Users\\Ann\\Documents\\report.docx") return path;
    return std::nullopt;
  };
  return facts;
}

// Folds the optional refusal into one string so that a table row can hold either result. An empty
// optional, meaning that deletion is allowed, becomes "ok".
std::string outcome(std::string_view path, const DeletePathFacts& facts) {
  auto refusal = check_delete_path(path, facts);
  return refusal ? path_refusal_text(*refusal) : "ok";
}

// Several rows fit more than one refusal and so pin the order of the checks. C:\Windows\OneDrive\x
// is reported for the system root and not for the cloud folder, and C:\Users\Ann\OneDrive\link for
// the cloud folder although the callback calls it a link. Swapping two checks would still refuse
// these paths but change the text.
TEST(PathSafety, RefusesInTheFixedOrderOfTheTests) {
  const std::string network = "refused: UNC / network path";
  const std::string root = "refused: drive root";
  const std::string system = "refused: under %SystemRoot%";
  const std::string programs = "refused: under Program Files / ProgramData";
  const std::string profile =
      "refused: critical profile folder (AppData root / Microsoft / Packages / Programs)";
  const std::string link = "refused: symlink or reparse point";
  struct Case {
    std::string path, outcome;
  } cases[] = {
      {"", "refused: empty path"},
      {"C:", root},
      {"c:\\", root},
      {"C:/", root},
      {"c:\\\\\\", root},
      {"\\\\?\\C:\\", root},
      {"\\\\server\\share\\file.txt", network},
      {"//server/share", network},
      {"\\\\?\\UNC\\server\\share\\x", network},
      {"\\\\.\\C:\\Users\\Ann\\a.txt", network},
      {"N:\\data\\x", network},
      {"n:\\", network},  // a mapped drive's root is a network path first
      {"C:\\Windows", system},
      {"c:/windows/temp/a.log", system},
      {"C:\\Windows.old\\x", system},  // a plain prefix of the text
      {"C:\\Windows\\OneDrive\\x", system},
      {"C:\\Win\\x", "ok"},
      {"C:\\Program Files (x86)\\App\\cache", programs},
      {"C:\\ProgramData\\App\\log.txt", programs},
      {"C:\\Users\\Ann\\AppData", profile},
      {"C:\\Users\\Ann\\AppData\\Roaming\\", profile},
      {"C:\\Users\\Ann\\AppData\\Local\\Packages", profile},
      {"C:\\Users\\Ann\\AppData\\LocalLow\\Microsoft", profile},
      {"C:\\Users\\Ann\\AppData\\WindowsApps", profile},
      {"D:\\Backup\\AppData\\Roaming\\Programs\\\\", profile},
      {"C:\\Users\\Ann\\AppData\\Local\\Packages\\App\\TempState", "ok"},
      {"C:\\Users\\Ann\\AppData\\Local\\Temp\\x.tmp", "ok"},
      {"C:\\Users\\Ann\\AppData\\Local\\Microsoft\\Windows\\INetCache", "ok"},
      {"C:\\Users\\Ann\\Dropbox (Personal)\\a.txt", "refused: cloud-synced (Dropbox)"},
      {"C:\\Users\\Ann\\OneDrive - Work\\x", "refused: cloud-synced (OneDrive)"},
      {"C:\\Users\\Ann\\OneDrive - Work", "refused: cloud-synced (OneDrive)"},
      {"D:\\Games\\Box\\save.dat", "refused: cloud-synced (Box)"},
      {"C:\\Users\\Ann\\OneDrive\\link", "refused: cloud-synced (OneDrive)"},
      {"C:\\Users\\Ann\\link", link},
      {"C:\\Users\\Ann\\missing.txt", "ok"},
      {"C:\\Users\\Ann\\Documents\\report.docx", "ok"},
      // Spellings that name a protected place another way.
      {"C:\\Users\\Ann\\..\\..\\Windows\\System32", system},
      {"C:\\Temp\\..\\..\\..", root},
      {"C:\\Users\\Ann\\AppData\\Local\\Temp\\..", profile},
      {"C:\\Users\\Ann\\AppData\\Local\\.\\Microsoft", profile},
      {"C:\\Users\\Ann\\AppData\\Local\\Microsoft.", profile},
      {"C:\\Users\\Ann\\AppData\\Local\\Microsoft \\", profile},
      {"C:\\\\Windows\\System32", system},
      {"C:\\Users\\Ann\\OneDrive", "ok"},  // the sync folder itself, as the tests read it
      {"C:\\Users\\Ann\\OneDrive\\.", "refused: cloud-synced (OneDrive)"},
      {"\\\\?\\C:\\Windows\\..\\Users\\Ann\\a.txt", system},
      {"\\\\?\\C:\\Users\\Ann\\a.txt", "ok"},
      {"Windows\\System32", "refused: relative or drive-relative path"},
      {"C:Windows", "refused: relative or drive-relative path"},
      {"\\Windows\\System32", "refused: relative or drive-relative path"},
      {"a.txt", "refused: relative or drive-relative path"},
      {"   ", "refused: relative or drive-relative path"},
      {"\\\\?\\Volume{6f1f2a5e-0000-0000-0000-100000000000}\\Windows", "refused: device path"},
      {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\x", "refused: device path"},
      // Where a folder on the way is a junction, the place it leads to decides.
      {"C:\\Users\\Ann\\junction\\kernel32.dll", system},
  };
  const DeletePathFacts facts = sample_facts();
  for (const auto& c : cases) EXPECT_EQ(outcome(c.path, facts), c.outcome) << c.path;
}

TEST(PathSafety, UsesWindirOnlyWhenSystemRootIsMissing) {
  DeletePathFacts facts = sample_facts();
  facts.system_root.reset();
  EXPECT_EQ(outcome("C:\\Windows\\x", facts), "ok");
  facts.system_root = "";  // an empty value takes no part
  // An empty text is a prefix of every path, so comparing against it would refuse everything. That
  // is why the empty value has to act like the missing one.
  EXPECT_EQ(outcome("C:\\Windows\\x", facts), "ok");

  testing::TempRoot root;
  platform::Context& ctx = root.ctx();
  // Only windir is in the map. The Program Files variables are therefore absent, and their fact
  // must come back without a value instead of with a built-in default.
  ctx.env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"windir", "D:\\WinNT\\"}});
  DeletePathFacts read = delete_path_facts(ctx, {});
  EXPECT_EQ(read.system_root, "D:\\WinNT\\");
  EXPECT_FALSE(read.program_files.has_value());
  EXPECT_EQ(outcome("d:\\winnt\\x", read), "refused: under %SystemRoot%");
  EXPECT_EQ(outcome("D:\\WinNT", read), "ok");  // the trailing "\" of the value stays

  // The two variables name different drives, so the result shows which one was read.
  ctx.env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"SystemRoot", "C:\\Windows"}, {"windir", "D:\\WinNT"}});
  EXPECT_EQ(delete_path_facts(ctx, {}).system_root, "C:\\Windows");
}

TEST(PathSafety, AsksTheFileSystemForLinksAndWhereTheyLead) {
  testing::TempRoot root;
  const std::string plain = root.write("plain.txt", "x");
  if (root.host_root().empty()) GTEST_SKIP() << "links are made through the Linux stand-in";
  auto host = [&](const std::string& windows_path) {
    // Turns a Windows path into its place under the host folder: C:\Users\a gives "C" and
    // "\Users\a", joined as root/C\Users\a, and the replacement below makes it root/C/Users/a. The
    // path must start with a drive letter and a colon, because the character at index 1 is dropped
    // unseen.
    std::string p = root.host_root() + "/" + windows_path.substr(0, 1) + windows_path.substr(2);
    std::replace(p.begin(), p.end(), '\\', '/');
    return std::filesystem::path(p);
  };
  const std::string windows_dir = "C:\\Windows";
  ASSERT_TRUE(root.ctx().fs->create_directories(windows_dir + "\\System32").ok());
  ASSERT_TRUE(root.ctx().fs->write_file(windows_dir + "\\System32\\kernel32.dll", "x").ok());
  // Both ends are host paths, since the standard library call knows nothing of the Windows
  // spelling. The target folder is created first, so the link can be followed when its final place
  // is asked for.
  std::filesystem::create_directory_symlink(host(windows_dir), host(root.path("junction")));
  root.ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"SystemRoot", windows_dir}});
  const DeletePathFacts facts = delete_path_facts(root.ctx(), {});

  EXPECT_EQ(outcome(plain, facts), "ok");
  EXPECT_EQ(outcome(root.path("missing.txt"), facts), "ok");
  // The link also leads into the system root, yet the answer names the link: a path whose last
  // name is a link is refused for that. In the next check the last name is a plain file, and only
  // resolving junction to C:\Windows reveals where it lies.
  EXPECT_EQ(outcome(root.path("junction"), facts), "refused: symlink or reparse point");
  EXPECT_EQ(outcome(root.path("junction\\System32\\kernel32.dll"), facts),
            "refused: under %SystemRoot%");
}

TEST(PathSafety, AsksTheDriveTypeOncePerLetter) {
  DriveTypeCache cache;
  std::atomic<int> asked = 0;
  RemoteDriveQuery query = [&](char letter) {
    ++asked;
    return letter == 'Z';
  };
  EXPECT_TRUE(cache.is_remote('Z', query));
  EXPECT_TRUE(cache.is_remote('Z', [](char) { return false; }));  // the first answer stays
  EXPECT_FALSE(cache.is_remote('C', query));
  EXPECT_FALSE(cache.is_remote('C', query));
  // Of the four lookups, only the first for Z and the first for C may reach this query. The second
  // Z lookup brings a query that answers false, so its true result can come only from the cache.
  EXPECT_EQ(asked, 2);

  int global_asked = 0;
  // Answers true for whatever it is asked, so a false result below means that the character was
  // turned away before any query ran.
  RemoteDriveQuery counting = [&](char) {
    ++global_asked;
    return true;
  };
  EXPECT_FALSE(is_network_drive('1', counting));
  EXPECT_FALSE(is_network_drive('?', counting));
  EXPECT_FALSE(is_network_drive(':', counting));
  EXPECT_EQ(global_asked, 0);
  // Either case of a letter is one drive. The answer stays in the process-wide cache, so
  // the letter is one that no other test of this process names.
  const bool upper = is_network_drive('J', counting);
  EXPECT_EQ(is_network_drive('j', counting), upper);
  // The count may also be 0, when the process-wide cache already holds an answer for J. For the
  // same reason the test compares the two spellings with each other and does not demand true.
  EXPECT_LE(global_asked, 1);
}

// The texts are compared whole because they end up in results and audit lines. The cloud refusal
// is the one built with a second part, the service name, which appears in brackets in its text.
TEST(PathSafety, WritesEveryRefusalAsItsText) {
  struct Case {
    PathRefusal refusal;
    std::string text;
  } cases[] = {
      {PathRefusal::Empty, "refused: empty path"},
      {PathRefusal::DriveRoot, "refused: drive root"},
      {PathRefusal::UnderSystemRoot, "refused: under %SystemRoot%"},
      {PathRefusal::UnderProgramFolders, "refused: under Program Files / ProgramData"},
      {PathRefusal::CriticalProfileFolder,
       "refused: critical profile folder (AppData root / Microsoft / Packages / Programs)"},
      {PathRefusal::NetworkPath, "refused: UNC / network path"},
      {PathRefusal::ReparsePoint, "refused: symlink or reparse point"},
      {{PathRefusal::CloudSynced, "OneDrive"}, "refused: cloud-synced (OneDrive)"},
      {PathRefusal::RelativePath, "refused: relative or drive-relative path"},
      {PathRefusal::DevicePath, "refused: device path"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_refusal_text(c.refusal), c.text);
}

}  // namespace
}  // namespace corvantix::cleanup
