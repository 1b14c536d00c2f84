// The built-in modules' scan scripts on a seeded machine: real files in the user's and
// the system's folders, the fake registry (also behind the .NET registry type) and stub
// cmdlets answering recorded objects, run by real PowerShell as the engine starts them
// and read by the engine's own reader. Each scan finds one item, then several.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/script_list.h"
#include "core/text.h"
#include "modules/engine_powershell.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix {
namespace {

namespace fs = std::filesystem;

// Lays out a small machine for each case, runs one module's scan script on it and compares the
// items found, some of their metadata and, where given, the cmdlet calls. The table in
// seed_cases() holds the cases; scan() writes the files, sets the environment, runs the script and
// turns each item into one text line. The test sorts these lines through an index list, so that a
// line still leads to its item when metadata is checked. Each case gets its own root and stubs, so
// nothing carries over between them.
struct SeedFile {
  std::string path;  // below the stand-in root, with "/"
  // The content is that many "x" characters. Size decides some results: a browser cache of 2048
  // bytes is reported, one of 100 is not.
  std::size_t size;
};

// One metadata value to look up in one found item; values a case does not list go unchecked.
struct MetaCheck {
  std::size_t item;  // index in the sorted lines
  std::string key;
  // Parsed before comparing, so the type counts: "200" is a number, while a text needs its own
  // quotes inside the string.
  std::string json;
};

// A cmdlet the script must call exactly once, with exactly these arguments; "[]" means none.
struct Call {
  std::string command;
  std::string args;  // the record's argument list as JSON
};

// The machine and the expected findings of one scan. The module name also leads to the script, as
// modules/builtin/<module>/scan.ps1, and has to match that folder.
struct SeedCase {
  std::string module;
  std::string name;
  // Every "~" is replaced, also inside quoted PowerShell strings, so a stub cannot hold the
  // character for another purpose.
  std::string stubs;  // run before the script, "~" standing for the stand-in root
  // Left empty by cases whose items come from the registry or a cmdlet alone.
  std::vector<SeedFile> files;
  // kind|group|path|valueName|size, file paths with "/" and "~" for the stand-in root
  std::vector<std::string> items;
  // The default lets a case end after its items; the same goes for calls.
  std::vector<MetaCheck> meta = {};
  std::vector<Call> calls = {};
};

std::string kind_name(const std::optional<ItemKind>& kind) {
  // An item without a kind counts as a file. The switch has no default branch, so a compiler can
  // warn when a new kind is added and not named here.
  switch (kind.value_or(ItemKind::file)) {
    case ItemKind::file:
      return "file";
    case ItemKind::registry_key:
      return "registry-key";
    case ItemKind::registry_value:
      return "registry-value";
    case ItemKind::pnp_device:
      return "pnp-device";
    case ItemKind::firewall_rule:
      return "firewall-rule";
  }
  // Reached only by a value that is none of the named kinds.
  return "?";
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // Goes on after the inserted text, so a replacement that holds the searched text is not replaced
  // again and the loop ends. The searched text must not be empty: it would be found at every step
  // and the loop would never finish.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Items and lines come back from scan() in the same order, one line per item. An empty result
// alone does not tell why, so callers check available_ before they compare anything.
class PwshSeededModuleScans : public ::testing::Test {
 protected:
  // Runs the module's scan as the engine does on a machine seeded by `c`.
  std::vector<RawItem> scan(const SeedCase& c, std::vector<std::string>& lines,
                            std::vector<wire::Json>& calls) {
    // A root of its own for each scan: files seeded for one case would otherwise turn up in the
    // next.
    testing::TempRoot root;
    const std::string host = root.host_root();
    // As Windows PowerShell does, output goes out in the OEM code page unless the script
    // sets another.
    testing::RealPowerShell pwsh{root,
                                 "[Console]::OutputEncoding = "
                                 "[System.Text.Encoding]::GetEncoding(437)\n" +
                                     replace_all(c.stubs, "~", host)};
    // Leaves available_ false, which the test takes as the sign to skip.
    if (!pwsh.available()) return {};
    available_ = true;
    for (const SeedFile& f : c.files) {
      const fs::path path = host + "/" + f.path;
      fs::create_directories(path.parent_path());
      // Binary mode keeps the byte count exact, and the unnamed stream closes at the end of the
      // statement, so the file is complete before the script starts.
      std::ofstream(path, std::ios::binary) << std::string(f.size, 'x');
    }
    const std::string profile = host + "/profile";
    // Made even when the case seeds no files, so LOCALAPPDATA and APPDATA name folders that exist.
    fs::create_directories(profile + "/AppData/Local");
    fs::create_directories(profile + "/AppData/Roaming");
    const ScriptFile* script = nullptr;
    for (const ScriptFile& s : every_script()) {
      // The pointer is used after the loop, so every_script() has to give out elements that
      // outlive it.
      if (s.path == "modules/builtin/" + c.module + "/scan.ps1") script = &s;
    }
    if (script == nullptr) {
      // Adds a failure and returns by hand, because gtest's ASSERT macros work only in functions
      // that return void.
      ADD_FAILURE() << "no scan script for " << c.module;
      return {};
    }
    // Writes the script's text into the root and runs it from there with -File, so it is started
    // as a file and not as a command string.
    const std::string path =
        root.write("Modules\\" + c.module + "\\scan.ps1", std::string(script->text));
    platform::PowerShellRequest request;
    request.args = {"-File", path};
    request.env = {{"USERPROFILE", profile},
                   {"LOCALAPPDATA", profile + "/AppData/Local"},
                   {"APPDATA", profile + "/AppData/Roaming"},
                   {"TEMP", profile + "/AppData/Local/Temp"},
                   {"WINDIR", host + "/C/Windows"},
                   {"SystemRoot", host + "/C/Windows"},
                   {"SystemDrive", host + "/C"},
                   {"PROGRAMDATA", host + "/C/ProgramData"},
                   {"ProgramFiles", "C:\\Program Files"},
                   {"ProgramFiles(x86)", std::nullopt},
                   {"COMPUTERNAME", "DESK-1"},
                   {"OneDrive", std::nullopt},
                   {"OneDriveCommercial", std::nullopt}};
    auto ran = root.ctx().powershell->run(request);
    if (!ran) {
      ADD_FAILURE() << ran.error();
      return {};
    }
    EXPECT_EQ(ran->exit_code, 0);
    // Anything beyond white space on the error stream fails, even when the exit code is 0 and the
    // items are right.
    EXPECT_EQ(trim_unicode(ran->err), "");
    Result<std::vector<RawItem>> items = parse_script_output(ran->out);
    if (!items) {
      // Shows the raw output next to the reader's message, since that message alone may not tell
      // what the script printed.
      ADD_FAILURE() << items.error() << "\n" << ran->out;
      return {};
    }
    for (const RawItem& item : *items) {
      std::string where = item.path;
      // Only file paths are rewritten; a registry path keeps its backslashes. The separators have
      // to be changed first, because the root is written with "/" and would not be found in a path
      // that still has "\".
      if (kind_name(item.kind) == "file")
        where = replace_all(replace_all(where, "\\", "/"), host, "~");
      // A missing group or value name leaves its field empty, so every line has five fields: a
      // file ends in "||2048", a registry value in "|url1|0".
      lines.push_back(kind_name(item.kind) + "|" + item.group.value_or("") + "|" + where + "|" +
                      item.value_name.value_or("") + "|" + std::to_string(item.size));
    }
    calls = pwsh.calls();
    // Moves the list out of the Result; a plain return of the dereferenced value would copy it.
    return std::move(*items);
  }
  // Set once PowerShell was found and never reset, which is enough as the answer is needed for the
  // first case only.
  bool available_ = false;
};

// A registry key with `count` sub-keys named 1..count.
std::string sub_keys(const std::string& key, int count) {
  // For 50 this gives "foreach ($i in 1..50) { Set-StubKey ('<key>\' + $i) }". The count must be
  // at least 1, since 1..0 counts down in PowerShell and would make two keys. The key stands in
  // single quotes and may hold none itself.
  return "foreach ($i in 1.." + std::to_string(count) + ") { Set-StubKey ('" + key +
         "\\' + $i) }\n";
}

// Two cases per module: one finds a single item, which PowerShell may unwrap from its array, and
// one finds several among entries to be left out. The expected lines must be written in sorted
// order, byte by byte, as the test sorts what it finds: "registry-key" lines come before
// "registry-value" ones. A new case needs its metadata indexes counted in that order too.
const std::vector<SeedCase>& seed_cases() {
  // Many entries mark a boundary. 50 sub-keys are reported and 49 are not. A temp folder of 1024
  // bytes counts, one of 100 does not, yet Windows.old is listed with 10. Two Bluetooth instances
  // of one address give one item, and error 28 outranks the connected one. An uninstall entry
  // without a display name, an MsiExec command, a bare rundll32.exe and a network path are not
  // reported. A firewall rule without a name shows its program path instead.
  static const std::vector<SeedCase> cases = {
      {"bluetooth-cleanup",
       "one connected device",
       "New-Stub 'Get-PnpDevice' { [pscustomobject]@{ InstanceId = "
       "'BTHENUM\\DEV_001122334455\\7&1A2B&0&BLUETOOTHDEVICE_001122334455'; FriendlyName = "
       "'Headset'; Status = 'OK'; ConfigManagerErrorCode = 0 } }",
       {},
       {"pnp-device|Currently "
        "Connected|BTHENUM\\DEV_001122334455\\7&1A2B&0&BLUETOOTHDEVICE_001122334455||0"},
       {{0, "displayName", "\"Headset\""}, {0, "mac", "\"001122334455\""}},
       {{"Get-PnpDevice", R"(["-Class","Bluetooth"])"}}},
      {"bluetooth-cleanup",
       "stale, broken, disconnected; one address twice",
       "Set-StubKey 'HKLM:\\SYSTEM\\CurrentControlSet\\Services\\BTHPORT\\Parameters\\Devices\\"
       "aabbccddeeff' @{ Name = [System.Text.Encoding]::Unicode.GetBytes(\"Old Mouse`0\"); "
       "LastSeen = [System.BitConverter]::GetBytes((Get-Date).AddDays(-200).ToFileTimeUtc()) }\n"
       "New-Stub 'Get-PnpDevice' {\n"
       "  [pscustomobject]@{ InstanceId = 'BTHLE\\DEV_AABBCCDDEEFF\\7&1'; FriendlyName = ''; "
       "Status = 'Unknown'; ConfigManagerErrorCode = 45 }\n"
       "  [pscustomobject]@{ InstanceId = 'BTHENUM\\DEV_112233445566\\7&2'; FriendlyName = "
       "'Speaker'; Status = 'Error'; ConfigManagerErrorCode = 0 }\n"
       "  [pscustomobject]@{ InstanceId = 'BTHENUM\\DEV_001122334455\\7&3'; FriendlyName = "
       "'Headset'; Status = 'OK'; ConfigManagerErrorCode = 0 }\n"
       "  [pscustomobject]@{ InstanceId = 'BTHENUM\\DEV_001122334455\\7&4'; FriendlyName = "
       "'Headset'; Status = 'Unknown'; ConfigManagerErrorCode = 28 }\n"
       "  [pscustomobject]@{ InstanceId = 'USB\\VID_1234&PID_5678\\1'; FriendlyName = 'Dongle'; "
       "Status = 'OK'; ConfigManagerErrorCode = 0 }\n"
       "  [pscustomobject]@{ InstanceId = 'BTHENUM\\DEV_998877665544\\7&5'; FriendlyName = "
       "'Keyboard'; Status = 'Unknown'; ConfigManagerErrorCode = $null }\n"
       "}",
       {},
       {"pnp-device|Broken / Error State|BTHENUM\\DEV_001122334455\\7&4||0",
        "pnp-device|Broken / Error State|BTHENUM\\DEV_112233445566\\7&2||0",
        "pnp-device|Paired (Disconnected)|BTHENUM\\DEV_998877665544\\7&5||0",
        "pnp-device|Stale Pairings (>90 days)|BTHLE\\DEV_AABBCCDDEEFF\\7&1||0"},
       {{0, "reason", "\"CM error 28\""},
        {2, "reason", "\"Not connected\""},
        {3, "displayName", "\"Old Mouse\""},
        {3, "ageDays", "200"}}},
      {"browser-cleanup",
       "one cache",
       "New-Stub 'Get-Process' { }",
       {{"profile/AppData/Local/Google/Chrome/User Data/Default/Cache/data_1", 2048}},
       {"file|Chrome - Cache|~/profile/AppData/Local/Google/Chrome/User Data/Default/Cache||2048"},
       {{0, "locked", "false"}},
       {{"Get-Process", "[]"}}},
      {"browser-cleanup",
       "two profiles, Firefox, a running browser, a cache too small",
       "New-Stub 'Get-Process' { [pscustomobject]@{ ProcessName = 'chrome' }; [pscustomobject]@{ "
       "ProcessName = 'explorer' } }",
       {{"profile/AppData/Local/Google/Chrome/User Data/Default/Cache/data_1", 2048},
        {"profile/AppData/Local/Google/Chrome/User Data/Default/History", 10},
        {"profile/AppData/Local/Google/Chrome/User Data/Profile 1/Network/Cookies", 5},
        {"profile/AppData/Local/Microsoft/Edge/User Data/Default/GPUCache/small", 100},
        {"profile/AppData/Roaming/Mozilla/Firefox/Profiles/abc.default/places.sqlite", 7},
        {"profile/AppData/Local/Mozilla/Firefox/Profiles/abc.default/cache2/entries/x", 4096}},
       {"file|Chrome - Cache|~/profile/AppData/Local/Google/Chrome/User Data/Default/Cache||2048",
        "file|Chrome - History|~/profile/AppData/Local/Google/Chrome/User Data/Default/History||10",
        "file|Chrome - Profile 1 - Cookies & Sessions|~/profile/AppData/Local/Google/Chrome/User "
        "Data/Profile 1/Network/Cookies||5",
        "file|Firefox - abc.default - "
        "Cache|~/profile/AppData/Local/Mozilla/Firefox/Profiles/abc.default/cache2||4096",
        "file|Firefox - abc.default - "
        "History|~/profile/AppData/Roaming/Mozilla/Firefox/Profiles/abc.default/places.sqlite||7"},
       {{0, "locked", "true"}, {2, "profile", "\"Profile 1\""}, {3, "locked", "false"}}},
      {"cloud-sync-conflicts",
       "one conflict copy",
       "",
       {{"profile/OneDrive/Docs/plan (conflicted copy 2024-01-01).txt", 3},
        {"profile/OneDrive/Docs/plan.txt", 3}},
       {"file|OneDrive conflicts|~/profile/OneDrive/Docs/plan (conflicted copy "
        "2024-01-01).txt||3"}},
      {"cloud-sync-conflicts",
       "every provider's marker",
       "",
       {{"profile/OneDrive/report-DESK-1.docx", 4},
        {"profile/OneDrive/report.docx", 4},
        {"profile/Dropbox/a/b (Conflict).txt", 5},
        {"profile/Box/x (Ann's conflicted copy).txt", 6}},
       {"file|Box conflicts|~/profile/Box/x (Ann's conflicted copy).txt||6",
        "file|Dropbox conflicts|~/profile/Dropbox/a/b (Conflict).txt||5",
        "file|OneDrive conflicts|~/profile/OneDrive/report-DESK-1.docx||4"}},
      {"firewall-cleanup",
       "one rule for a missing program",
       "Set-StubKey "
       "'HKLM:\\SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\"
       "FirewallRules' @{ '{A1}' = "
       "'v2.30|Action=Allow|Active=TRUE|Dir=In|App=C:\\Gone\\app.exe|Name=Gone App|' }",
       {},
       {"firewall-rule|Firewall Rules (Missing App)|{A1}||0"},
       {{0, "displayName", "\"Gone App\""}, {0, "target", "\"C:\\\\Gone\\\\app.exe\""}}},
      {"firewall-cleanup",
       "rules for missing programs among live ones",
       "Set-StubKey "
       "'HKLM:\\SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\"
       "FirewallRules' @{\n"
       "  '{A1}' = 'v2.30|Action=Allow|Active=TRUE|Dir=In|App=C:\\Gone\\app.exe|Name=Gone App|'\n"
       "  '{B2}' = 'v2.30|Action=Block|Dir=Out|App=%ProgramFiles%\\Old\\old.exe|'\n"
       "  '{C3}' = 'v2.30|Action=Allow|App=System|Name=Core|'\n"
       "  '{D4}' = 'v2.30|Action=Allow|Name=No program|'\n"
       "  '{E5}' = 'v2.30|Action=Allow|App=\\\\server\\share\\x.exe|'\n"
       "}",
       {},
       {"firewall-rule|Firewall Rules (Missing App)|{A1}||0",
        "firewall-rule|Firewall Rules (Missing App)|{B2}||0"},
       {{1, "displayName", "\"%ProgramFiles%\\\\Old\\\\old.exe\""},
        {1, "action", "\"Block\""},
        {1, "direction", "\"Out\""}}},
      {"folder-view-cache",
       "one bloated cache",
       sub_keys("HKCU:\\Software\\Microsoft\\Windows\\Shell\\Bags", 50),
       {},
       {"registry-key|Folder View Caches|HKCU\\Software\\Microsoft\\Windows\\Shell\\Bags||0"},
       {{0, "entries", "50"}}},
      {"folder-view-cache",
       "two bloated, one below the threshold",
       sub_keys("HKCU:\\Software\\Microsoft\\Windows\\Shell\\Bags", 50) +
           sub_keys("HKCU:\\Software\\Microsoft\\Windows\\Shell\\BagMRU", 49) +
           sub_keys("HKCU:\\Software\\Classes\\Local "
                    "Settings\\Software\\Microsoft\\Windows\\Shell\\BagMRU",
                    60),
       {},
       {"registry-key|Folder View Caches|HKCU\\Software\\Classes\\Local "
        "Settings\\Software\\Microsoft\\Windows\\Shell\\BagMRU||0",
        "registry-key|Folder View Caches|HKCU\\Software\\Microsoft\\Windows\\Shell\\Bags||0"},
       {{0, "entries", "60"}}},
      {"game-caches",
       "one Steam log",
       "Set-StubKey 'HKCU:\\Software\\Valve\\Steam' @{ SteamPath = '~/Steam' }",
       {{"Steam/logs/content_log.txt", 12}},
       {"file|Steam Client Logs|~/Steam/logs/content_log.txt||12"}},
      {"game-caches",
       // Further libraries come from libraryfolders.vdf, which the script reads through .NET
       // with Windows separators: the Linux stand-in cannot serve that path.
       "downloads, shaders, a launcher; lock files and desktop.ini left out",
       "Set-StubKey 'HKCU:\\Software\\Valve\\Steam' @{ SteamPath = '~/Steam' }",
       {{"Steam/logs/content_log.txt", 12},
        {"Steam/steamapps/downloading/1/part.lock", 1},
        {"Steam/steamapps/downloading/1/part.dat", 9},
        {"Steam/steamapps/shadercache/730/a.bin", 8},
        {"profile/AppData/Local/EpicGamesLauncher/Saved/Logs/launcher.log", 3},
        {"profile/AppData/Local/EpicGamesLauncher/Saved/Logs/desktop.ini", 2}},
       {"file|Epic Launcher "
        "Logs|~/profile/AppData/Local/EpicGamesLauncher/Saved/Logs/launcher.log||3",
        "file|Steam Client Logs|~/Steam/logs/content_log.txt||12",
        "file|Steam Interrupted Downloads|~/Steam/steamapps/downloading/1/part.dat||9",
        "file|Steam Shader Cache|~/Steam/steamapps/shadercache/730/a.bin||8"}},
      {"privacy-traces",
       "one registry trace",
       "Set-StubKey 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU' @{ a "
       "= 'cmd\\1'; MRUList = 'a' }",
       {},
       {"registry-key|Run Dialog "
        "History|HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU||0"},
       {{0, "displayName", "\"2 entries\""}}},
      {"privacy-traces",
       "registry and file traces, filtered folders, a folder too small",
       "Set-StubKey 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU' @{ a "
       "= 'cmd\\1'; MRUList = 'a' }\n"
       "Set-StubKey 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\TypedPaths' @{ "
       "url1 = 'C:\\Users' }\n"
       "Set-StubKey "
       "'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\WordWheelQuery'",
       {{"profile/AppData/Local/Temp/setup.tmp", 2048},
        {"profile/AppData/Local/Microsoft/Windows/Explorer/thumbcache_256.db", 30},
        {"profile/AppData/Local/Microsoft/Windows/Explorer/other.db", 30},
        {"profile/AppData/Roaming/Microsoft/Windows/PowerShell/PSReadLine/ConsoleHost_history.txt",
         40},
        {"profile/AppData/Local/CrashDumps/a.dmp", 500}},
       {"file|PowerShell "
        "History|~/profile/AppData/Roaming/Microsoft/Windows/PowerShell/PSReadLine/"
        "ConsoleHost_history.txt||40",
        "file|Thumbnail "
        "Cache|~/profile/AppData/Local/Microsoft/Windows/Explorer/thumbcache_256.db||30",
        "file|User Temp|~/profile/AppData/Local/Temp||2048",
        "registry-key|Explorer Typed "
        "Paths|HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\TypedPaths||0",
        "registry-key|Run Dialog "
        "History|HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU||0"}},
      {"registry-cleanup",
       "one orphan uninstall entry",
       "Set-StubKey 'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GoneApp' @{ "
       "DisplayName = 'Gone App'; UninstallString = '\"C:\\Gone\\uninst.exe\" /S' }",
       {},
       {"registry-key|Orphan Uninstall "
        "Entries|HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GoneApp||0"},
       {{0, "target", "\"C:\\\\Gone\\\\uninst.exe\""}}},
      {"registry-cleanup",
       "orphans of several kinds among entries that are sound or not checked",
       "$u = 'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall'\n"
       "Set-StubKey ($u + '\\GoneApp') @{ DisplayName = 'Gone App'; UninstallString = "
       "'\"C:\\Gone\\uninst.exe\" /S' }\n"
       "Set-StubKey ($u + '\\{1234}') @{ DisplayName = 'Office'; UninstallString = 'MsiExec.exe "
       "/X{1234}' }\n"
       "Set-StubKey ($u + '\\NoName') @{ UninstallString = 'C:\\Gone\\x.exe' }\n"
       "Set-StubKey 'HKCU:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run' @{ Updater = "
       "'C:\\Gone\\upd.exe --background'; Panel = 'rundll32.exe shell32.dll,Control_RunDLL' }\n"
       "Set-StubKey 'HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution "
       "Options\\evil.exe' @{ Debugger = 'C:\\Gone\\dbg.exe -x'; GlobalFlag = 2 }\n"
       "Set-StubKey 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\TypedPaths' @{ "
       "url1 = 'C:\\Gone\\Folder'; url2 = '\\\\server\\share' }",
       {},
       {"registry-key|Orphan Uninstall "
        "Entries|HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GoneApp||0",
        "registry-value|Address Bar History "
        "(Missing)|HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\TypedPaths|url1|0",
        "registry-value|Orphan Debugger Hooks|HKLM\\SOFTWARE\\Microsoft\\Windows "
        "NT\\CurrentVersion\\Image File Execution Options\\evil.exe|Debugger|0",
        "registry-value|Orphaned Startup "
        "Entries|HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run|Updater|0"},
       {{2, "target", "\"C:\\\\Gone\\\\dbg.exe\""},
        {3, "command", "\"C:\\\\Gone\\\\upd.exe --background\""}}},
      {"update-cache",
       "one update download",
       "",
       {{"C/Windows/SoftwareDistribution/Download/payload.cab", 4096}},
       {"file|Windows Update Downloads|~/C/Windows/SoftwareDistribution/Download||4096"}},
      {"update-cache",
       "downloads, logs, temp and the previous installation; a folder too small",
       "",
       {{"C/Windows/SoftwareDistribution/Download/payload.cab", 4096},
        {"C/Windows/Logs/CBS/CBS.log", 2048},
        {"C/Windows/Temp/t.tmp", 1024},
        {"C/Windows/Prefetch/X.pf", 100},
        {"C/Windows.old/Windows/f", 10}},
       {"file|Component Servicing Logs|~/C/Windows/Logs/CBS||2048",
        "file|Previous Windows Installation (Windows.old)|~/C/Windows.old||10",
        "file|Windows Temp|~/C/Windows/Temp||1024",
        "file|Windows Update Downloads|~/C/Windows/SoftwareDistribution/Download||4096"}},
  };
  // Built on the first call and kept for the whole run, so the reference stays valid.
  return cases;
}

// Goes through the table and, for each case, compares the sorted lines, the icon of every item,
// the listed metadata and the listed calls.
TEST_F(PwshSeededModuleScans, EveryModuleFindsWhatTheMachineHoldsOneItemOrSeveral) {
  std::set<std::string> modules;
  for (const SeedCase& c : seed_cases()) {
    SCOPED_TRACE(c.module + ": " + c.name);
    // Noted before the scan, so the count at the end tells which modules the table covers, not
    // which scans succeeded.
    modules.insert(c.module);
    std::vector<std::string> lines;
    std::vector<wire::Json> calls;
    std::vector<RawItem> items = scan(c, lines, calls);
    // Asked after the scan, because scan() is what finds out. Without PowerShell the test ends
    // here in the first case and never reaches the module count.
    if (!available_) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
    // Sorted: the folder walks list entries in the file system's order.
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts positions and leaves both lists as they are: items[order[k]] is then the item of the
    // k-th sorted line.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return lines[a] < lines[b]; });
    std::vector<std::string> sorted;
    for (std::size_t i : order) sorted.push_back(lines[i]);
    // Does not stop the test on a difference, so the metadata of the items that were found is
    // still checked.
    EXPECT_EQ(sorted, c.items);
    for (const RawItem& item : items) {
      // Icons are text beyond ASCII: the script's own output encoding carries them.
      ASSERT_TRUE(item.group_icon.has_value()) << item.path;
      EXPECT_NE(*item.group_icon, "");
      // An encoder puts "?" in place of a character its code page lacks, so one in an icon means
      // the text went out in the wrong encoding.
      EXPECT_EQ(item.group_icon->find('?'), std::string::npos) << *item.group_icon;
      // These three bytes are U+FFFD in UTF-8, which a decoder puts where the bytes it reads are
      // not valid.
      EXPECT_EQ(item.group_icon->find("\xEF\xBF\xBD"), std::string::npos) << *item.group_icon;
    }
    for (const MetaCheck& m : c.meta) {
      SCOPED_TRACE(m.key);
      // Needed because a scan may have found fewer items than expected; the index would then run
      // past the end of order.
      ASSERT_LT(m.item, order.size());
      // From the sorted position back to the item: index 3 in the second Bluetooth case is the
      // stale pairing, wherever the script listed it.
      const RawItem& item = items[order[m.item]];
      ASSERT_TRUE(item.meta.has_value());
      // A missing key reads as null, which equals none of the expected values, so it fails as a
      // difference.
      EXPECT_EQ(item.meta->get().value(m.key, wire::Json()), wire::Json::parse(m.json));
    }
    for (const Call& expected : c.calls) {
      std::vector<wire::Json> made;
      for (const wire::Json& call : calls) {
        // Picks this cmdlet's calls out of the record, which holds those of the other stubs as
        // well.
        if (call.value("command", "") == expected.command) made.push_back(call["args"]);
      }
      // Stops on no call or a repeated one; with none, made[0] would not exist.
      ASSERT_EQ(made.size(), 1u) << expected.command;
      // Compared as parsed JSON, so blanks in the expected text do not matter, but the order of
      // the arguments does.
      EXPECT_EQ(made[0], wire::Json::parse(expected.args)) << expected.command;
    }
  }
  // The number of modules in the table. Adding cases for another module means raising it, and
  // losing a module's last case is noticed here.
  EXPECT_EQ(modules.size(), 9u);
}

}  // namespace
}  // namespace corvantix
