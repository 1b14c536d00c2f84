/*
 * Turns the values below the UserAssist key into times that can be looked up by path, by
 * executable name or by application id. Both readers go through the same registry walk, which
 * decodes each name and extracts its time, and then take different names from it: one files them
 * under path keys, the other drops whatever looks like a path and reduces the rest to words. Where
 * several values share a key, the latest time stays. Matching an id to a display name relies on
 * the longest-first order that the second reader produces.
 */
#include "apps/launch_history.h"

#include <algorithm>
#include <array>

#include "apps/path_key.h"
#include "apps/registry_values.h"
#include "core/text.h"

namespace corvantix::apps {

namespace {

constexpr std::array<std::string_view, 2> kUserAssistGuids = {
    "{CEBFF5CD-ACE2-4F4F-9178-9926F41749EA}", "{F4E57C4B-2036-45F0-A9AB-443BCFE33D9F}"};

// `suffix` is appended directly to the variable's value, so it has to bring its own leading
// backslash. `guid` includes the braces and is upper case, because the name's GUID is upper-cased
// before the comparison.
struct KnownFolderPrefix {
  std::string_view guid;
  std::string_view variable;
  std::string_view suffix;
};

constexpr KnownFolderPrefix kKnownFolderPrefixes[] = {
    {"{905E63B6-C1BF-494E-B29C-65B732D3D21A}", "ProgramFiles", ""},
    {"{6D809377-6AF0-444B-8957-A3773F02200E}", "ProgramFiles", ""},
    {"{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}", "ProgramFiles(x86)", ""},
    {"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}", "CommonProgramFiles", ""},
    {"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}", "SystemRoot", "\\System32"},
    {"{D65231B0-B2F1-4857-A4CE-A8E7C6EA7D27}", "SystemRoot", "\\SysWOW64"},
    {"{F38BF404-1D43-42F2-9305-67DE0B28FC23}", "SystemRoot", ""},
    {"{5E6C858F-0E22-4760-9AFE-EA3317B67173}", "USERPROFILE", ""},
    {"{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}", "LOCALAPPDATA", ""},
    {"{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}", "APPDATA", ""},
    {"{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}", "ProgramData", ""},
    {"{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", "USERPROFILE", "\\Desktop"},
    {"{C4AA340D-F20F-4863-AFEF-F87EF2E6BA25}", "PUBLIC", "\\Desktop"},
    {"{625B53C3-AB48-4EC1-BA1F-A1EF4146FC19}", "APPDATA", "\\Microsoft\\Windows\\Start Menu"},
    {"{A4115719-D62E-491D-AA7C-E74B8BE3B067}", "ProgramData", "\\Microsoft\\Windows\\Start Menu"},
};

// Launchers, shells and installers: their last run says nothing about one program.
constexpr std::string_view kIgnoredLaunchExeNames[] = {
    "cmd.exe",       "node.exe",     "java.exe",     "setup.exe",     "patch.exe",
    "javaw.exe",     "update.exe",   "uninst.exe",   "python.exe",    "updater.exe",
    "install.exe",   "pythonw.exe",  "launcher.exe", "unins000.exe",  "unins001.exe",
    "rundll32.exe",  "regsvr32.exe", "explorer.exe", "installer.exe", "uninstall.exe",
    "powershell.exe"};

// `key` is compared for equality with a result of app_id_key, so it must be lower-case words with
// single blanks. The texts are searched for inside a lower-cased display name and must be lower
// case too.
struct AppIdAlias {
  std::string_view key;
  std::array<std::string_view, 2> texts;  // "" where a row has one text only
};

constexpr AppIdAlias kAppIdAliases[] = {
    {"ms edge", {"microsoft edge", ""}},
    {"ms edge beta", {"microsoft edge beta", ""}},
    {"ms edge dev", {"microsoft edge dev", ""}},
    {"ms edge canary", {"microsoft edge canary", ""}},
    {"microsoft windowscalculator", {"calculator", ""}},
    {"microsoft windowsterminal", {"windows terminal", ""}},
    {"microsoft windowsstore", {"microsoft store", ""}},
    {"microsoft windowsnotepad", {"notepad", ""}},
    {"spotifyab spotifymusic", {"spotify", ""}},
    {"microsoft screensketch", {"snipping tool", "snip & sketch"}},
};

// These three count seconds from 1601-01-01, the FILETIME epoch. Subtracting the third from the
// first gives 946,684,800, the Unix time of 2000-01-01.
constexpr std::int64_t kYear2000FiletimeSeconds = 12'591'158'400;
constexpr std::int64_t kYear2100FiletimeSeconds = 15'746'918'400;
constexpr std::int64_t kUnixEpochFiletimeSeconds = 11'644'473'600;

// None when either the outer or the inner result is empty. The version then counts as unknown and
// the length of the data alone selects the layout.
std::optional<std::uint32_t> read_version(const platform::RegistryKey& guid_key) {
  auto value = guid_key.value("Version");
  if (!value || !*value) return std::nullopt;
  return registry_number(**value);
}

// Needs at least eight bytes. It starts with the last, most significant byte, so 01 02 followed by
// zeros gives 513. The unsigned cast keeps bytes from 0x80 up from being sign-extended over the
// higher bits.
std::uint64_t little_endian_u64(std::string_view bytes) {
  std::uint64_t out = 0;
  for (int i = 7; i >= 0; --i) out = (out << 8) | static_cast<unsigned char>(bytes[i]);
  return out;
}

// The last run time of one "Count" value in Unix seconds, by the layout its length and
// the sub-key's version allow; none for anything else or an implausible time.
std::optional<std::int64_t> count_value_time(const platform::RegistryValue& value,
                                             std::optional<std::uint32_t> version) {
  if (value.type != platform::reg_type::binary) return std::nullopt;
  std::size_t offset = 0;
  // Length and version must agree, though an unknown version accepts either length. The exact
  // lengths also guarantee eight bytes at the offset: 8 to 15 of 16, or 60 to 67 of 72.
  if (value.data.size() == 16 && (!version || *version == 3)) {
    offset = 8;
  } else if (value.data.size() == 72 && (!version || *version == 5)) {
    offset = 60;
  } else {
    return std::nullopt;
  }
  const std::uint64_t filetime = little_endian_u64(std::string_view(value.data).substr(offset, 8));
  if (filetime == 0) return std::nullopt;
  // FILETIME ticks are 100 ns, ten million to a second. Dividing before the cast makes even the
  // largest 64-bit value fit a signed one. 133,500,000,000,000,000 ticks are 13,350,000,000
  // seconds, which is returned as Unix time 1,705,526,400.
  const auto seconds = static_cast<std::int64_t>(filetime / 10'000'000);
  if (seconds < kYear2000FiletimeSeconds || seconds >= kYear2100FiletimeSeconds) {
    return std::nullopt;
  }
  return seconds - kUnixEpochFiletimeSeconds;
}

// Calls `visit` for each timed value of both GUID sub-keys' "Count", in registry order.
template <class Visit>
void for_each_count_value(const platform::Registry& registry, std::string_view root,
                          Visit&& visit) {
  auto root_key = registry.open_key(platform::RegistryHive::current_user, root);
  if (!root_key) return;
  for (std::string_view guid : kUserAssistGuids) {
    auto count = (*root_key)->open(std::string(guid) + "\\Count");
    if (!count) continue;
    // Declared inside the loop so that the version of one GUID key is not applied to the values of
    // the next.
    std::optional<std::uint32_t> version;
    if (auto guid_key = (*root_key)->open(guid)) version = read_version(**guid_key);
    auto values = (*count)->values();
    if (!values) continue;
    for (const platform::RegistryValue& value : *values) {
      // Values without a usable time reach the visitor too, with an empty optional, and it is the
      // visitor that must drop them.
      const std::optional<std::int64_t> time = count_value_time(value, version);
      visit(decode_rot13(value.name), time);
    }
  }
}

// emplace leaves an existing entry untouched, so the time is compared afterwards. The outcome does
// not depend on the order in which values arrive.
void keep_later(std::map<std::string, std::int64_t>& map, const std::string& key,
                std::int64_t time) {
  auto [it, inserted] = map.emplace(key, time);
  if (!inserted && it->second < time) it->second = time;
}

// An exact comparison with lower-case rows; the name must be lower-cased beforehand.
bool is_ignored_exe_name(std::string_view name) {
  return std::find(std::begin(kIgnoredLaunchExeNames), std::end(kIgnoredLaunchExeNames), name) !=
         std::end(kIgnoredLaunchExeNames);
}

// "Tool.My-App_2" becomes "tool my app 2". Runs of marks collapse to one blank because empty words
// are skipped, and an id made only of marks gives an empty key.
std::string app_id_key(std::string_view id) {
  std::string spaced;
  for (unsigned char c : id) {
    if (c >= 'A' && c <= 'Z') {
      spaced.push_back(static_cast<char>(c + 32));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      spaced.push_back(static_cast<char>(c));
    } else if (c < 0x80 || (c & 0xC0) != 0x80) {
      // One space for each ASCII punctuation mark and each non-ASCII character (its
      // first byte; the continuation bytes add nothing).
      spaced.push_back(' ');
    }
  }
  std::string key;
  for (const std::string& word : split_collect(spaced, ' ')) {
    if (word.empty()) continue;
    if (!key.empty()) key.push_back(' ');
    key += word;
  }
  return key;
}

}  // namespace

// Rotating by 13 twice gives the letter back, so the same function encodes and decodes: "pzq.rkr"
// becomes "cmd.exe". Digits, braces and backslashes stay, which keeps paths and GUIDs
// recognisable.
std::string decode_rot13(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    }
  }
  return out;
}

std::string expand_known_folder_prefix(std::string_view name, const platform::Environment& env) {
  // Leading backslashes are skipped only for the test; every path that gives up returns the
  // original name with them.
  std::string_view s = name;
  while (!s.empty() && s.front() == '\\') s.remove_prefix(1);
  if (s.empty() || s.front() != '{') return std::string(name);
  const std::size_t close = s.find('}');
  // A GUID is 36 characters plus two braces, so the closing brace must be at index 37.
  if (close == std::string_view::npos || close + 1 != 38) return std::string(name);
  const std::string guid = ascii_upper(s.substr(0, 38));
  const KnownFolderPrefix* row = nullptr;
  for (const KnownFolderPrefix& r : kKnownFolderPrefixes) {
    if (r.guid == guid) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) return std::string(name);
  std::optional<std::string> value = env.get(std::string(row->variable));
  // An unset variable leaves the GUID in the name rather than producing a path without its folder.
  if (!value) return std::string(name);
  std::string base = *value + std::string(row->suffix);
  if (base.empty()) return std::string(name);
  std::string_view rest = s.substr(38);
  while (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
  // Returned before the trailing backslashes are removed, so a bare "C:\" stays a root. With a
  // rest, exactly one backslash joins the parts: SystemRoot "C:\Windows" and "\regedit.exe" give
  // "C:\Windows\regedit.exe".
  if (rest.empty()) return base;
  while (!base.empty() && base.back() == '\\') base.pop_back();
  return base + "\\" + std::string(rest);
}

LaunchHistory read_userassist_history(const platform::Registry& registry,
                                      const platform::Environment& env, std::string_view root) {
  LaunchHistory history;
  for_each_count_value(
      registry, root, [&](const std::string& name, std::optional<std::int64_t> time) {
        if (!time) return;
        // The prefix is expanded before the key is made, so a program recorded once with a GUID
        // and once with its plain path ends up in one entry.
        keep_later(history.by_path, path_key(expand_known_folder_prefix(name, env)), *time);
      });
  // Runs after by_path is complete. Programs in different folders with the same file name merge
  // here under the later time.
  for (const auto& [key, time] : history.by_path) {
    const std::size_t cut = key.find_last_of('\\');
    const std::string file = cut == std::string::npos ? key : key.substr(cut + 1);
    // Ignored names are left out of by_exe_name only; their full paths remain in by_path and can
    // still be found exactly.
    if (file.size() < 4 || !file.ends_with(".exe") || is_ignored_exe_name(file)) continue;
    keep_later(history.by_exe_name, file, time);
  }
  return history;
}

AppIdHistory read_userassist_app_ids(const platform::Registry& registry, std::string_view root) {
  std::map<std::string, std::int64_t> by_key;
  for_each_count_value(
      registry, root, [&](const std::string& name, std::optional<std::int64_t> time) {
        // Drive paths, doubled backslashes, known-folder GUIDs and executable names belong to the
        // path history and are no application ids.
        if (name.find(":\\") != std::string::npos || name.find("\\\\") != std::string::npos ||
            name.starts_with("{") || name.find(".exe") != std::string::npos) {
          return;
        }
        std::string_view rest = name;
        while (rest.starts_with("UEME_")) rest.remove_prefix(5);
        if (rest.empty() || rest.find("CTLSESSION") != std::string_view::npos) return;
        if (!time) return;
        // Only the part before "!" is used: "Vendor.Tool_x1!App" gives "vendor tool x1". Without a
        // "!" find returns npos and substr takes the whole text.
        const std::string key = app_id_key(rest.substr(0, rest.find('!')));
        // An empty key would be contained in every display name and so match every program.
        if (key.empty()) return;
        keep_later(by_key, key, *time);
      });
  AppIdHistory out(by_key.begin(), by_key.end());
  // The map delivers the keys sorted, and the stable sort keeps that order among equal lengths.
  // Longest first lets "ms edge beta" be tried before "ms edge".
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  return out;
}

std::optional<std::int64_t> match_app_id_history(std::string_view display_name,
                                                 const AppIdHistory& app_ids) {
  const std::string lname = ascii_lower(display_name);
  if (lname.empty()) return std::nullopt;
  // Returns the time of the first key that fits, not the latest of all that do. The aliases of a
  // key are tried before the next, shorter key.
  for (const auto& [key, time] : app_ids) {
    if (lname.find(key) != std::string::npos) return time;
    for (const AppIdAlias& alias : kAppIdAliases) {
      if (alias.key != key) continue;
      for (std::string_view text : alias.texts) {
        // The unused second text of a row is empty and would be found in every name, hence the
        // check.
        if (!text.empty() && lname.find(text) != std::string::npos) return time;
      }
    }
  }
  return std::nullopt;
}

}  // namespace corvantix::apps
