// Broken login items, registry backups and context-menu entries on the stand-in: Run
// keys and HKCR seeded from .reg text into the emulated registry, shortcuts built byte
// by byte in the stand-in drive's Startup folders, removals through the emulated reg
// tool and a recording Recycle Bin.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forensics/shell_link_builder.h"
#include "platform/registry_provider.h"
#include "startup/broken_login_items.h"
#include "startup/context_menu.h"
#include "startup/registry_backups.h"
#include "support/forwarding_file_system.h"
#include "tweaks/registry_ports_root.h"

namespace corvantix::startup {
namespace {

using platform::RegistryHive;

// The path has no hive, so the tests can put HKCU or HKLM in front of it when they form an id or
// look up a value.
constexpr char kRunKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kStartupPart[] = "Microsoft\\Windows\\Start Menu\\Programs\\Startup";

// Refuses to read files whose name ends in `locked`.
class LockedFileSystem final : public testing::ForwardingFileSystem {
 public:
  // The wrapper takes ownership of the file system it forwards to.
  LockedFileSystem(std::unique_ptr<platform::FileSystem> inner, std::string locked)
      : ForwardingFileSystem(std::move(inner)), locked_(std::move(locked)) {}
  // Reading is the one operation overridden here, so the file can still be found and only its
  // content is out of reach. The name is compared by its ending and with case.
  Result<std::string> read_file(const std::string& p) const override {
    if (p.ends_with(locked_)) return make_error("Access is denied. (os error 5)");
    return inner().read_file(p);
  }

 private:
  std::string locked_;
};

// The link carries nothing but a base path, so a verdict on it depends on that target alone.
std::string shortcut_to(const std::string& target) {
  testing::ShellLinkSpec spec;
  spec.link_info = testing::LinkInfoSpec{};
  spec.link_info->base_path = target;
  return testing::build_shell_link(spec);
}

// Each test gets a fresh emulated registry and drive with one program that exists,
// C:\\Apps\\present.exe. Tests seed Run values with seed(), place shortcuts with touch() and then
// scan or remove.
class LoginItems : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable lets a command name the folder indirectly, so expansion can be tested with a
    // value the test controls.
    ctx().env->set("CVX_APPS", "C:\\Apps");
    user_startup = *ctx().env->get("APPDATA") + "\\" + kStartupPart;
    common_startup = *ctx().env->get("ProgramData") + "\\" + kStartupPart;
    touch("C:\\Apps\\present.exe");
  }
  platform::Context& ctx() { return root.root().ctx(); }
  // A failed ASSERT leaves this helper but not the calling test, which goes on with the failure
  // recorded.
  void seed(const std::string& reg_text) { ASSERT_TRUE(root.registry().import_reg(reg_text)); }
  // Creates the parent folder first, found by cutting at the last backslash:
  // "C:\\Apps\\present.exe" gives "C:\\Apps". The path must therefore contain a backslash. The
  // default content is no real program, as the tests need the file merely to exist.
  std::string touch(const std::string& path, const std::string& content = "x") {
    EXPECT_TRUE(ctx().fs->create_directories(path.substr(0, path.rfind('\\'))));
    EXPECT_TRUE(ctx().fs->write_file(path, content));
    return path;
  }
  std::vector<BrokenLoginItem> scan() { return scan_broken_login_items(ctx(), root.registry()); }

  testing::RegistryPortsRoot root;
  std::string user_startup, common_startup;
};

// The function gives a path and a reason for a command that is surely broken, and nullopt for one
// that works or can't be judged from here. The rows group the empty commands, the missing files in
// several spellings, the targets that exist, shell and settings addresses, system hosts and bare
// names, and the paths that are never probed.
TEST_F(LoginItems, ResolveCommandTargetJudgesOnlyPathsThatCanBeChecked) {
  struct Case {
    std::string target;
    // An empty string differs from none: the command is reported, but there is no path to show.
    std::optional<std::string> resolved;  // none: not reported
    // The default lets the rows without a report leave the reason out.
    std::string reason = {};
  } cases[] = {
      {"", "", "command is empty"},
      {"  \"\"  ", "", "command is empty"},
      {"\"C:\\Apps\\gone.exe\"", "C:\\Apps\\gone.exe", "file does not exist: C:\\Apps\\gone.exe"},
      {"C:/Apps/gone.exe", "C:\\Apps\\gone.exe", "file does not exist: C:\\Apps\\gone.exe"},
      {"%CVX_APPS%\\gone.exe", "C:\\Apps\\gone.exe", "file does not exist: C:\\Apps\\gone.exe"},
      {"%CVX_APPS%\\present.exe", std::nullopt},
      {"C:\\Apps\\PRESENT.EXE", std::nullopt},
      {"C:\\Apps", std::nullopt},
      {"shell:AppsFolder\\Microsoft.WindowsCalculator_8wekyb3d8bbwe!App", std::nullopt},
      {"  SHELL:APPSFOLDER\\x", std::nullopt},
      {"ms-settings:display", std::nullopt},
      {"C:\\Windows\\System32\\RunDll32.exe", std::nullopt},
      {"C:\\nowhere\\powershell.exe", std::nullopt},
      {"helper.exe", std::nullopt},
      // Never probed: another machine, a device or the current folder.
      {"\\\\host\\share\\gone.exe", std::nullopt},
      {"\\??\\UNC\\host\\share\\gone.exe", std::nullopt},
      {"\\\\?\\UNC\\host\\share\\gone.exe", std::nullopt},
      {"Apps\\gone.exe", std::nullopt},
      {"C:gone\\gone.exe", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto got = resolve_command_target(ctx(), c.target);
    if (!c.resolved) {
      EXPECT_EQ(got, std::nullopt);
      // The remaining checks read the pair, which a row without a report does not have.
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->first, *c.resolved);
    EXPECT_EQ(got->second, c.reason);
  }
}

// Five of these values are to be reported: Gone, Blank, Quote, Expanded and Machine. The other
// four must stay silent: Present exists, Dll is started through rundll32, Bare names no folder,
// and CorvantixDisabled__Old carries the prefix of a disabled entry although its program is
// missing.
const char kLoginItemKeys[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
    "\"Gone\"=\"\\\"C:\\\\Apps\\\\gone.exe\\\" --tray\"\r\n"
    "\"Present\"=\"\\\"C:\\\\Apps\\\\present.exe\\\" /min\"\r\n"
    "\"Dll\"=\"C:\\\\Windows\\\\System32\\\\rundll32.exe C:\\\\nothere.dll,Entry\"\r\n"
    "\"Bare\"=\"helper.exe --x\"\r\n"
    "\"Blank\"=\"   \"\r\n"
    "\"Quote\"=\"\\\"\"\r\n"
    "\"Expanded\"=hex(2):25,00,43,00,56,00,58,00,5f,00,41,00,50,00,50,00,53,00,25,00,5c,00,"
    "78,00,2e,00,65,00,78,00,65,00,00,00\r\n"
    "\"CorvantixDisabled__Old\"=\"C:\\\\Apps\\\\old.exe\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
    "\"Machine\"=\"C:\\\\Apps\\\\machine.exe\"\r\n";

// Holds the fields of a scan result that the test compares, with a generated equality so whole
// vectors can be matched at once.
struct ItemRow {
  std::string id, reason;
  std::optional<std::string> target;
  std::string icon;
  bool removable;
  bool operator==(const ItemRow&) const = default;
};
// GoogleTest finds this by its name and argument type and uses it in failure messages. A missing
// target prints as "<null>", so it can be told from an empty one.
void PrintTo(const ItemRow& r, std::ostream* os) {
  *os << r.id << " | " << r.reason << " | " << r.target.value_or("<null>") << " | " << r.icon
      << " | " << r.removable;
}

std::vector<ItemRow> item_rows(const std::vector<BrokenLoginItem>& items) {
  std::vector<ItemRow> out;
  for (const auto& i : items)
    out.push_back({i.id, i.reason, i.resolved_target, i.icon, i.removable});
  return out;
}

// Shortcuts and Run values are mixed so that each way of being broken occurs beside entries that
// must be passed over. The comparison is in two steps: first the order of the two sources, then
// the rows themselves regardless of order within a source.
TEST_F(LoginItems, ScanReportsMissingProgramsAndUnusableShortcutsInListingOrder) {
  seed(kLoginItemKeys);
  // The extension is in capitals on purpose: the shortcut must still be recognised.
  touch(user_startup + "\\Gone.LNK", shortcut_to("C:\\Apps\\gone-link.exe"));
  touch(user_startup + "\\Fine.lnk", shortcut_to("C:\\Apps\\present.exe"));
  // Forty bytes are fewer than the 76 of a Shell Link header, so parsing stops at the size.
  touch(user_startup + "\\Tiny.lnk", std::string(40, '\x4C'));
  touch(user_startup + "\\Locked.lnk", shortcut_to("C:\\Apps\\present.exe"));
  touch(user_startup + "\\Site.url", "[InternetShortcut]\r\nURL=https://example.com/\r\n");
  // A link without any target path gives nothing to check and is not reported as broken.
  touch(user_startup + "\\NoBase.lnk", testing::build_shell_link({}));
  // The target is missing, but the shortcut lies in the subfolder for disabled items, which the
  // scan must not report.
  touch(user_startup + "\\CorvantixDisabled\\Off.lnk", shortcut_to("C:\\Apps\\gone.exe"));
  // The old file system is moved into the wrapper before the wrapper takes its place, so it lives
  // on inside. Locked.lnk points to a program that exists; it is reported because its content
  // can't be read.
  ctx().fs = std::make_unique<LockedFileSystem>(std::move(ctx().fs), "Locked.lnk");

  // An id is source, hive, key and value name joined by "::", as in
  // "reg::HKCU::SOFTWARE\\...\\Run::Gone".
  const std::string run = std::string("reg::HKCU::") + kRunKeyPath + "::";
  // The icon tells the kind of row: folder for a shortcut, window for a registry command, question
  // mark for a command line that is blank.
  const std::string folder = "\xF0\x9F\x93\x81", window = "\xF0\x9F\xAA\x9F",
                    question = "\xE2\x9D\x93";
  // Blank and Quote differ although both are empty in effect: a line of spaces has no command at
  // all and so no target, while a lone quote yields a command whose target is empty. The HKLM row
  // is listed but not removable.
  const std::vector<ItemRow> expected = {
      {run + "Gone", "file does not exist: C:\\Apps\\gone.exe", "C:\\Apps\\gone.exe", window, true},
      {run + "Blank", "command line is empty", std::nullopt, question, true},
      {run + "Quote", "command is empty", "", window, true},
      {run + "Expanded", "file does not exist: C:\\Apps\\x.exe", "C:\\Apps\\x.exe", window, true},
      {std::string("reg::HKLM::") + kRunKeyPath + "::Machine",
       "file does not exist: C:\\Apps\\machine.exe", "C:\\Apps\\machine.exe", window, false},
      {"file::" + user_startup + "\\Gone.LNK", "file does not exist: C:\\Apps\\gone-link.exe",
       "C:\\Apps\\gone-link.exe", folder, true},
      {"file::" + user_startup + "\\Tiny.lnk",
       "could not parse .lnk: file too small to be a Shell Link: 40 bytes", std::nullopt, folder,
       true},
      {"file::" + user_startup + "\\Locked.lnk", "shortcut file not readable", std::nullopt, folder,
       true},
  };
  auto got = item_rows(scan());
  // The counts must agree before the loop, which takes the first five rows to be the registry
  // ones.
  ASSERT_EQ(got.size(), expected.size());
  // Run keys come first, then the Startup folder; within a key the store's order holds.
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].id.starts_with("reg::"), i < 5) << got[i].id;
  }
  // Ids are unique in this list, so sorting by id alone puts both vectors into one definite order.
  auto by_id = [](const ItemRow& a, const ItemRow& b) { return a.id < b.id; };
  auto want = expected;
  std::sort(got.begin(), got.end(), by_id);
  std::sort(want.begin(), want.end(), by_id);
  EXPECT_EQ(got, want);
}

// Six ids go in and come back split into three removed and three failed, each list in the order
// asked. They cover a broken value, a machine-wide value, a healthy value, a user shortcut, a
// shared shortcut and a repeat of the first.
TEST_F(LoginItems, RemovalActsOnlyOnWhatAFreshScanListsAndKeepsABackup) {
  seed(kLoginItemKeys);
  const std::string shortcut =
      touch(user_startup + "\\Gone.lnk", shortcut_to("C:\\Apps\\gone.exe"));
  const std::string shared =
      touch(common_startup + "\\Shared.lnk", shortcut_to("C:\\Apps\\gone.exe"));
  const std::string run = std::string("reg::HKCU::") + kRunKeyPath + "::";
  const std::string machine = std::string("reg::HKLM::") + kRunKeyPath + "::Machine";

  const LoginItemRemovalReport report = remove_broken_login_items(
      root.ports(), {run + "Gone", machine, run + "Present", "file::" + shortcut, "file::" + shared,
                     run + "Gone"});

  ASSERT_EQ(report.removed.size(), 3u);
  EXPECT_EQ(report.removed[0], (LoginItemRemoval{run + "Gone", true, std::nullopt, std::nullopt}));
  // Present works, so the scan does not list it. An id the scan doesn't know is answered as
  // success with a note, not as an error, since there is nothing broken left to remove.
  EXPECT_EQ(report.removed[1],
            (LoginItemRemoval{run + "Present", true, std::nullopt, "already removed"}));
  EXPECT_EQ(report.removed[2],
            (LoginItemRemoval{"file::" + shortcut, true, std::nullopt, std::nullopt}));
  ASSERT_EQ(report.failed.size(), 3u);
  // The HKLM value is listed by the scan and yet turned down with the fixed read-only text; its
  // value is checked to be still there below.
  EXPECT_EQ(report.failed[0],
            (LoginItemRemoval{machine, false, std::string(kHklmReadOnly), std::nullopt}));
  // The shortcut in the Startup folder shared by all users is refused and must stay on the drive.
  EXPECT_EQ(report.failed[1].id, "file::" + shared);
  ASSERT_TRUE(report.failed[1].error.has_value());
  EXPECT_TRUE(report.failed[1].error->starts_with("refused")) << *report.failed[1].error;
  // The scan was made once, before the first removal: the repeated id is handled again
  // and meets reg's answer for a value that is gone.
  EXPECT_EQ(report.failed[2].id, run + "Gone");
  EXPECT_TRUE(report.failed[2].error.has_value());

  // The answers are now checked against the registry and the drive, so a report that claims more
  // than was done would fail here.
  EXPECT_EQ(root.value("HKCU", kRunKeyPath, "Gone"), std::nullopt);
  EXPECT_TRUE(root.value("HKLM", kRunKeyPath, "Machine").has_value());
  EXPECT_FALSE(ctx().fs->exists(shortcut));
  EXPECT_TRUE(ctx().fs->exists(shared));
  const auto backups = root.backups();
  // One backup for six ids: the healthy value, the HKLM value and the shortcuts make none, and
  // neither does the repeated id.
  ASSERT_EQ(backups.size(), 1u);
  // The name ends in hive and key with underscores for the backslashes, then two underscores and
  // the value name.
  EXPECT_TRUE(backups[0].ends_with("-HKCU_SOFTWARE_Microsoft_Windows_CurrentVersion_Run__Gone.reg"))
      << backups[0];
  const auto audit = root.audit();
  ASSERT_GE(audit.size(), 3u);
  EXPECT_EQ(audit[0], std::string("reg-delete-value HKCU\\") + kRunKeyPath + " ok null");
}

// The registry holds broken values here, so two empty lists show that nothing is removed unless
// its id is given.
TEST_F(LoginItems, RemovalWithoutIdsStillScansAndAnswersTwoEmptyLists) {
  seed(kLoginItemKeys);
  EXPECT_EQ(remove_broken_login_items(root.ports(), {}), LoginItemRemovalReport{});
}

// A reg tool whose deletion answers as reg.exe does for a value that went away.
class GoneValueReg final : public cleanup::RegTool {
 public:
  Result<platform::ProcessOutput> run(const std::vector<std::string>& args) const override {
    // The export has to succeed, or the removal would end at its backup and never reach the
    // deletion this class is about. Any other command fails with exit code 1.
    if (args[0] == "export") return platform::ProcessOutput{0, "", ""};
    return platform::ProcessOutput{1, "", "ERROR: The system cannot find the file specified.\r\n"};
  }
};

// The seeded registry still holds the value, so the scan lists it and the deletion is tried. The
// tool then says it can't find the value, and that counts as removed with a note: the value the
// caller wanted gone is gone.
TEST_F(LoginItems, ARunValueThatRegCannotFindCountsAsAlreadyRemoved) {
  seed(kLoginItemKeys);
  const GoneValueReg reg;
  tweaks::RegistryPorts ports = root.ports();
  // Only the reg tool is exchanged; removal and registry stay those of the fixture, so the scan
  // sees the seeded values.
  const tweaks::RegistryPorts gone{ports.removal, ports.registry, reg};
  const std::string id = std::string("reg::HKCU::") + kRunKeyPath + "::Gone";
  const auto report = remove_broken_login_items(gone, {id});
  EXPECT_EQ(report.removed,
            (std::vector<LoginItemRemoval>{{id, true, std::nullopt, "already removed"}}));
  EXPECT_TRUE(report.failed.empty());
}

// --- Registry backups -------------------------------------------------------------

class RegistryBackups : public LoginItems {
 protected:
  std::string folder() { return registry_backups_folder(ctx()); }
  // Writes a file into the backups folder and gives it a chosen time. The time is set after the
  // write, which would otherwise stamp the file with the current one. Negative seconds give a time
  // before 1970.
  std::string backup(const std::string& name, const std::string& content,
                     std::int64_t unix_seconds) {
    const std::string path = touch(folder() + "\\" + name, content);
    const auto when = platform::FileTime{} + std::chrono::seconds(unix_seconds);
    EXPECT_TRUE(ctx().fs->set_times(path, when, when));
    return path;
  }
};

// Of seven files four are listed. The extension counts in any case, but it must come last and have
// a name before it, which rules out "x.reg.bak" and ".reg".
TEST_F(RegistryBackups, ListsRegFilesNewestFirstWithUtcTimesAndUndatedLast) {
  EXPECT_TRUE(list_registry_backup_files(ctx()).empty()) << "no folder yet";
  backup("old.reg", "a", 1'700'000'000);
  backup("x.REG", "bb", 1'740'830'400);  // 2025-03-01T12:00:00Z
  // One day before 1970: such a time is shown as an empty text and its file goes to the end of the
  // list.
  backup("ancient.reg", "c", -86'400);
  // The three files to be left out carry the newest time, so one wrongly accepted would take the
  // first place in the list.
  backup("x.reg.bak", "d", 1'750'000'000);
  backup(".reg", "e", 1'750'000'000);
  backup("notes.txt", "f", 1'750'000'000);
  backup("same.reg", "gg", 1'740'830'400);

  const auto listed = list_registry_backup_files(ctx());
  ASSERT_EQ(listed.size(), 4u);
  // x.REG and same.reg have the same time and may come in either order, so the first two rows are
  // checked by time and not by name.
  EXPECT_EQ(listed[0].modified, "2025-03-01T12:00:00+00:00");
  EXPECT_EQ(listed[1].modified, "2025-03-01T12:00:00+00:00");
  EXPECT_EQ(listed[2].name, "old.reg");
  EXPECT_EQ(listed[2].modified, "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(listed[3].name, "ancient.reg");
  EXPECT_EQ(listed[3].modified, "");
  for (const auto& b : listed) EXPECT_EQ(b.path, folder() + "\\" + b.name);
  // Picks x.REG from whichever of the two places it took; its content "bb" gives the size of 2.
  const auto x = listed[0].name == "x.REG" ? listed[0] : listed[1];
  EXPECT_EQ(x.bytes, 2u);
}

const char kBackupOfRun[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
    "\"Restored\"=\"C:\\\\Apps\\\\present.exe\"\r\n";

// The same importable text is placed in and around the folder, so a refusal is due to name or
// place and never to content. The refused paths are tried first and the good one last, so that its
// value can't hide a wrong import.
TEST_F(RegistryBackups, RestoreImportsOnlyRegFilesDirectlyInsideTheFolder) {
  const std::string good = backup("20250301-120000-HKCU_Run__Restored.reg", kBackupOfRun, 0);
  backup("x.txt", kBackupOfRun, 0);
  const std::string outside = touch("C:\\Temp\\evil.reg", kBackupOfRun);
  // The link's own name lies in the folder and ends in .reg, but the file behind it is outside. It
  // must be refused like the outside file itself.
  std::filesystem::create_symlink(testing::host_path(root.root().root(), outside),
                                  testing::host_path(root.root().root(), folder() + "\\link.reg"));
  touch(folder() + "\\sub\\inner.reg", kBackupOfRun);
  // The path starts with the folder's text but leaves it through "..", so a plain comparison of
  // beginnings would let it in.
  touch(folder() + "\\..\\beside.reg", kBackupOfRun);

  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {folder() + "\\missing.txt", "backup not found: " + folder() + "\\missing.txt"},
      {folder() + "\\x.txt", "not a .reg file"},
      {outside, "backup not found: " + outside},
      {folder() + "\\link.reg", "backup not found: " + folder() + "\\link.reg"},
      {folder() + "\\..\\beside.reg", "backup not found: " + folder() + "\\..\\beside.reg"},
      {folder() + "\\sub\\inner.reg", "backup not found: " + folder() + "\\sub\\inner.reg"},
  };
  // The first case fixes the order of the checks: a missing .txt is "not found", and the extension
  // is complained about only for a file that is there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Status s = import_registry_backup(ctx(), root.ports().reg, c.path);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), c.error);
  }
  // Each of these files would write the same value, so one look covers all the refused cases.
  EXPECT_EQ(root.value("HKCU", kRunKeyPath, "Restored"), std::nullopt) << "nothing imported";

  EXPECT_TRUE(import_registry_backup(ctx(), root.ports().reg, good));
  EXPECT_EQ(root.value("HKCU", kRunKeyPath, "Restored"),
            platform::registry_text_value("Restored", "C:\\Apps\\present.exe"));
}

// The file has the right name and place, so it gets as far as the reg tool. The error then carries
// the tool's exit code.
TEST_F(RegistryBackups, ABackupRegCannotReadFailsWithItsExitCode) {
  const std::string broken = backup("broken.reg", "not a registry file", 0);
  const Status s = import_registry_backup(ctx(), root.ports().reg, broken);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "reg import failed (exit 1)");
}

// --- Context-menu entries ---------------------------------------------------------

const char kClassesRoot[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\*\\shell\\Scan]\r\n"
    "\"MUIVerb\"=\"  \"\r\n"
    "@=\"\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\*\\shell\\Scan\\command]\r\n"
    "@=\"scanner.exe \\\"%1\\\"\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\*\\shell\\Edit]\r\n"
    "\"MUIVerb\"=\"@shell32.dll,-8516\"\r\n"
    "\"LegacyDisable\"=dword:00000000\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\__Foo]\r\n"
    "@=\"{11111111-2222-3333-4444-555555555555}\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\Directory\\shell\\Open Here]\r\n"
    "@=\"Open &here\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\Directory\\Background\\shell\\Terminal]\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\Folder\\shellex\\ContextMenuHandlers\\Sync]\r\n"
    "@=dword:00000001\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\Drive\\shell\\Check]\r\n"
    "\"MUIVerb\"=\"Check disk\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\txtfile\\shell\\Scan]\r\n";

// The scopes come in a fixed order, and within a scope verbs precede handlers. The Scan verb of
// txtfile is seeded but must not appear, as that class is not one of the five.
TEST_F(LoginItems, ContextMenuListingReadsFiveScopesVerbsThenHandlers) {
  seed(kClassesRoot);
  const std::string root_key = "Registry::HKEY_CLASSES_ROOT\\";
  // The label is the first usable text: MUIVerb, then the default value, then the key name. Scan
  // has a blank MUIVerb and an empty default, so its key name shows. Edit counts as disabled
  // although LegacyDisable is 0, because its presence decides. The underscores of "__Foo" are
  // dropped from name and id and make it disabled. Sync's default value is a number, so no text is
  // shown for it.
  const std::vector<ContextMenuEntry> expected = {
      {root_key + "*\\shell::Scan", "Scan", root_key + "*\\shell\\Scan", "*", "scanner.exe \"%1\"",
       false},
      {root_key + "*\\shell::Edit", "@shell32.dll,-8516", root_key + "*\\shell\\Edit", "*", "",
       true},
      {root_key + "*\\shellex\\ContextMenuHandlers::Foo", "Foo",
       root_key + "*\\shellex\\ContextMenuHandlers\\Foo", "*",
       "{11111111-2222-3333-4444-555555555555}", true},
      {root_key + "Directory\\shell::Open Here", "Open &here",
       root_key + "Directory\\shell\\Open Here", "Directory", "", false},
      {root_key + "Directory\\Background\\shell::Terminal", "Terminal",
       root_key + "Directory\\Background\\shell\\Terminal", "Background", "", false},
      {root_key + "Folder\\shellex\\ContextMenuHandlers::Sync", "Sync",
       root_key + "Folder\\shellex\\ContextMenuHandlers\\Sync", "Folder", "", false},
      {root_key + "Drive\\shell::Check", "Check disk", root_key + "Drive\\shell\\Check", "Drive",
       "", false},
  };
  auto listed = list_context_menu_entries_body(root.registry());
  // The emulated registry lists sub keys in its own order; within a key that is all.
  if (listed.size() >= 2 && listed[0].id.ends_with("Edit")) std::swap(listed[0], listed[1]);
  EXPECT_EQ(listed, expected);
}

// A verb is hidden by a LegacyDisable value, a handler by an underscore in front of its key name.
// Both are switched on and off here, and the registry is read after the changes to see what really
// happened.
TEST_F(LoginItems, HidingAndShowingChangeOnlyTheNamedKey) {
  seed(kClassesRoot);
  // The provider works on the registry that root reads, so its changes are visible to the checks
  // below.
  const auto provider = platform::linux_standin::make_emulated_registry_provider(root.registry());
  const std::string verb = "Registry::HKEY_CLASSES_ROOT\\*\\shell::Scan";

  auto hidden = set_context_menu_disabled_body(*provider, verb, true);
  EXPECT_EQ(hidden, (ContextMenuResult{verb, true, true, "OK"}));
  // Hiding a verb that is already hidden is a success, not an error.
  EXPECT_EQ(set_context_menu_disabled_body(*provider, verb, true).message, "OK") << "twice";
  // An empty text value is enough to hide the verb.
  EXPECT_EQ(root.value("HKCR", "*\\shell\\Scan", "LegacyDisable"),
            platform::registry_text_value("LegacyDisable", ""));
  // "*" is the all-files key, not a pattern: the same verb of another class is untouched.
  EXPECT_EQ(root.value("HKCR", "txtfile\\shell\\Scan", "LegacyDisable"), std::nullopt);

  EXPECT_TRUE(set_context_menu_disabled_body(*provider, verb, false).ok);
  EXPECT_EQ(root.value("HKCR", "*\\shell\\Scan", "LegacyDisable"), std::nullopt);
  EXPECT_TRUE(set_context_menu_disabled_body(*provider, verb, false).ok) << "nothing to remove";

  const std::string handler =
      "Registry::HKEY_CLASSES_ROOT\\Folder\\shellex\\ContextMenuHandlers::Sync";
  EXPECT_TRUE(set_context_menu_disabled_body(*provider, handler, true).ok);
  EXPECT_TRUE(root.key_exists("HKCR", "Folder\\shellex\\ContextMenuHandlers\\_Sync"));
  EXPECT_FALSE(root.key_exists("HKCR", "Folder\\shellex\\ContextMenuHandlers\\Sync"));
  // The default value is still there under the new name, so the key was renamed with its content
  // and not made anew.
  EXPECT_EQ(root.value("HKCR", "Folder\\shellex\\ContextMenuHandlers\\_Sync", ""),
            platform::registry_number_value("", 1));
  EXPECT_TRUE(set_context_menu_disabled_body(*provider, handler, false).ok);
  EXPECT_TRUE(root.key_exists("HKCR", "Folder\\shellex\\ContextMenuHandlers\\Sync"));

  // Two underscores: showing looks for one underscore, finds none and changes nothing.
  const std::string foo = "Registry::HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers::Foo";
  EXPECT_EQ(set_context_menu_disabled_body(*provider, foo, false),
            (ContextMenuResult{foo, true, false, "OK"}));
  EXPECT_TRUE(root.key_exists("HKCR", "*\\shellex\\ContextMenuHandlers\\__Foo"));

  // A verb that no longer exists is answered with OK, but the attempt must not create its key.
  const std::string gone = "Registry::HKEY_CLASSES_ROOT\\Drive\\shell::Removed";
  EXPECT_EQ(set_context_menu_disabled_body(*provider, gone, true).message, "OK");
  EXPECT_FALSE(root.key_exists("HKCR", "Drive\\shell\\Removed"));
}

// Ids come in as plain text and are matched exactly, including case. Each refused id gets a result
// with the id, no success and its own message.
TEST_F(LoginItems, IdsOfAnotherShapeAreRefusedBeforeAnythingChanges) {
  seed(kClassesRoot);
  const auto provider = platform::linux_standin::make_emulated_registry_provider(root.registry());
  // In turn: a class outside the five, a sub key in the name, an empty name, no "::", another
  // hive, a small first letter, a capital in "Shell", handlers under Background, and an empty id.
  const std::string refused[] = {
      "Registry::HKEY_CLASSES_ROOT\\txtfile\\shell::Scan",
      "Registry::HKEY_CLASSES_ROOT\\*\\shell::Scan\\command",
      "Registry::HKEY_CLASSES_ROOT\\*\\shell::",
      "Registry::HKEY_CLASSES_ROOT\\*\\shell\\Scan",
      "Registry::HKEY_CURRENT_USER\\*\\shell::Scan",
      "registry::HKEY_CLASSES_ROOT\\*\\shell::Scan",
      "Registry::HKEY_CLASSES_ROOT\\*\\Shell::Scan",
      "Registry::HKEY_CLASSES_ROOT\\Directory\\Background\\shellex::x",
      "",
  };
  for (const std::string& id : refused) {
    SCOPED_TRACE(id);
    EXPECT_EQ(set_context_menu_disabled_body(*provider, id, true),
              (ContextMenuResult{id, false, false, "not a context-menu entry: " + id}));
  }
  // The first two ids point at keys that exist, so a laxer reading of them would have left a
  // LegacyDisable value here.
  EXPECT_EQ(root.value("HKCR", "txtfile\\shell\\Scan", "LegacyDisable"), std::nullopt);
  EXPECT_EQ(root.value("HKCR", "*\\shell\\Scan\\command", "LegacyDisable"), std::nullopt);
}

}  // namespace
}  // namespace corvantix::startup
