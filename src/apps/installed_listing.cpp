/*
 * Builds the program list in passes over the Uninstall entries. The launch history and Prefetch
 * are read once up front; each entry then gets a last-use time from the first source that knows
 * it, and later passes fill in a missing install date and size. The sources are maps and lists of
 * Unix seconds handed read-only to the helpers, which report "unknown" as nullopt or leave the
 * field alone, so an unreadable folder costs one value and not the listing.
 */
#include "apps/installed_listing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>

#include "apps/app_name.h"
#include "apps/main_executable.h"
#include "apps/path_key.h"
#include "core/text.h"
#include "core/winpath.h"

namespace corvantix::apps {

namespace {

using TimeMap = std::map<std::string, std::int64_t>;

// Compared whole with a lower-case key that has backslashes and no trailing separator, so a new
// row must be written in that form. "c:\program files\tool" matches no row and stays sizeable.
constexpr std::string_view kBareSystemFolders[] = {"c:\\users",
                                                   "c:\\windows",
                                                   "c:\\programdata",
                                                   "c:\\users\\public",
                                                   "c:\\program files",
                                                   "c:\\windows\\system32",
                                                   "c:\\windows\\syswow64",
                                                   "c:\\program files (x86)"};

// The negative case is refused first, so the cast only drops a fraction of a second and never
// rounds up towards zero.
std::optional<std::int64_t> unix_seconds(platform::FileTime time) {
  if (time.time_since_epoch().count() < 0) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A key without a backslash is taken whole. "C:\Tools\App.exe" gives "app.exe", the form of the
// by_exe_name keys; the Prefetch lookup upper-cases it again.
std::string exe_file_name(const std::string& key) {
  const std::size_t cut = key.find_last_of('\\');
  return ascii_lower(cut == std::string::npos ? key : key.substr(cut + 1));
}

// Repeats, so "tool.exe.exe" becomes "tool". The suffix must not be empty: every text ends with an
// empty one and the loop would not finish.
std::string strip_trailing(std::string text, std::string_view suffix) {
  while (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
  return text;
}

// The largest time of the entries whose key (every trailing `ext` removed) contains one
// of the words, tried longest word first; none when no word matches any entry.
std::optional<std::int64_t> word_match(std::vector<std::string> words, const TimeMap& map,
                                       std::string_view ext, bool upper) {
  // `words` is the function's own copy, so sorting leaves the caller's order alone. Length is in
  // bytes, and words of equal length keep their order.
  std::stable_sort(words.begin(), words.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& w : words) {
    // The search below is case-sensitive, so the words must be in the case of the keys: Prefetch
    // keys are upper case.
    const std::string word = upper ? ascii_upper(w) : w;
    std::optional<std::int64_t> best;
    for (const auto& [key, time] : map) {
      // Without removing the extension, a word such as "exe" would match every executable in the
      // map.
      if (strip_trailing(key, ext).find(word) == std::string::npos) continue;
      if (!best || *best < time) best = time;
    }
    // The longest word that matches anything settles the result. With "studio" and "code", a hit
    // on "studio" is returned even if an entry with "code" is newer.
    if (best) return best;
  }
  return std::nullopt;
}

std::optional<std::int64_t> lookup(const TimeMap& map, const std::string& key) {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// Goes from the closest evidence to the loosest: exact path, exact file name, application id,
// words of the name, Prefetch, and last the file's own times. The first hit returns, so a later
// time in a weaker source is not considered.
std::optional<std::int64_t> last_use(const platform::Context& ctx, const InstalledApp& app,
                                     const std::optional<std::string>& exe,
                                     const LaunchHistory& history, const AppIdHistory& app_ids,
                                     const TimeMap& prefetch) {
  if (exe && !history.by_path.empty()) {
    // The by_path keys come from path_key, so this hits only when `exe` is spelt in that same
    // form.
    if (auto t = lookup(history.by_path, *exe)) return t;
  }
  if (exe && !history.by_exe_name.empty()) {
    if (auto t = lookup(history.by_exe_name, exe_file_name(*exe))) return t;
  }
  if (auto t = match_app_id_history(app.name, app_ids)) return t;
  const std::vector<std::string> words = app_name_tokens(app.name);
  if (!history.by_exe_name.empty()) {
    if (auto t = word_match(words, history.by_exe_name, ".exe", false)) return t;
  }
  if (!prefetch.empty()) {
    if (exe) {
      if (auto t = lookup(prefetch, ascii_upper(exe_file_name(*exe)))) return t;
    }
    if (auto t = word_match(words, prefetch, ".EXE", true)) return t;
  }
  if (exe) {
    if (auto info = ctx.fs->stat(*exe)) {
      // Both times are needed. With a write at 1000, an access at 1299 gives none and one at 1300
      // is returned.
      const auto accessed = unix_seconds(info->accessed);
      const auto written = unix_seconds(info->modified);
      // Reading a file right after writing it (an installer checking its copy) moves
      // the access time a little; five minutes apart counts as a use.
      if (accessed && written && *accessed >= *written + 300) return accessed;
    }
  }
  return std::nullopt;
}

// Quotes come off before blanks, so a blank just inside the quotes is removed as well.
std::string strip_location(const std::string& location) {
  std::string_view text = location;
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return trim_unicode(text);
}

// A non-empty date from the registry is kept. Otherwise the install folder's last write is used,
// and the last write of the registry key only when the folder yields no time.
void fill_install_date(const platform::Context& ctx, InstalledApp& app) {
  if (app.install_date && !app.install_date->empty()) return;
  if (app.install_location) {
    const std::string folder = strip_location(*app.install_location);
    if (may_probe(folder)) {
      if (auto info = ctx.fs->stat(folder)) {
        if (auto written = unix_seconds(info->modified)) {
          app.install_date = format_install_date(*written);
          return;
        }
      }
    }
  }
  if (app.key_last_write_unix) app.install_date = format_install_date(*app.key_last_write_unix);
}

void fill_size(const platform::Context& ctx, InstalledApp& app, std::uint64_t cap) {
  if (app.estimated_size_kb) return;
  std::string folder;
  if (app.install_location) folder = strip_location(*app.install_location);
  // A location such as "C:\Program Files" holds many programs, so it is dropped in favour of the
  // main executable's folder, which must pass the same test.
  if (folder.empty() || !is_sizeable_app_folder(folder)) {
    // Needed for the case where no executable is found: the rejected location would otherwise stay
    // in `folder` and be measured.
    folder.clear();
    if (auto exe = find_main_executable(ctx, app)) {
      const std::string parent = winpath::parent(*exe);
      if (is_sizeable_app_folder(parent)) folder = parent;
    }
  }
  if (!may_probe(folder)) return;
  // lstat looks at the folder itself and not at a link's target. folder_size skips links among the
  // entries it lists but does not check its starting folder, so that is done here.
  auto info = ctx.fs->lstat(folder);
  if (!info || !info->is_dir || info->is_symlink) return;
  const std::uint64_t total = folder_size(ctx, folder, cap);
  // Rounds up: 1 byte gives 1 KB and 2049 bytes give 3. Adding 1023 before dividing could overflow
  // for a saturated total. A total of zero leaves the size unknown.
  if (total > 0) app.estimated_size_kb = total / 1024 + (total % 1024 != 0 ? 1 : 0);
}

}  // namespace

std::map<std::string, std::int64_t> read_prefetch_last_run(const platform::Context& ctx) {
  TimeMap map;
  const std::string folder =
      winpath::join(ctx.env->get("SystemRoot").value_or("C:\\Windows"), "Prefetch");
  auto entries = ctx.fs->list_dir(folder);
  if (!entries) return map;
  for (const platform::DirEntry& entry : *entries) {
    const std::string& name = entry.name;
    // Four characters are at least four bytes, so `size() - 3` below cannot wrap.
    if (!is_valid_utf8(name) || chars_to_vec(name).size() < 4) continue;
    if (ascii_lower(name.substr(name.size() - 3)) != ".pf") continue;
    const std::string stem = name.substr(0, name.size() - 3);
    // The last dash, because the program name may contain some: "MY-TOOL.EXE-0A1B2C3D.pf" gives
    // the key "MY-TOOL.EXE". A dash at the start would leave an empty key.
    const std::size_t dash = stem.find_last_of('-');
    if (dash == std::string::npos || dash == 0) continue;
    const std::string hash = stem.substr(dash + 1);
    if (hash.size() != 8 || !std::all_of(hash.begin(), hash.end(), is_hex_digit)) continue;
    const auto written = unix_seconds(entry.info.modified);
    if (!written) continue;
    const std::string key = ascii_upper(stem.substr(0, dash));
    // One program can have several files that differ only in the hash; they share a key and the
    // newest time stays.
    auto [it, inserted] = map.emplace(key, *written);
    if (!inserted && it->second < *written) it->second = *written;
  }
  return map;
}

bool is_sizeable_app_folder(std::string_view path) {
  if (trim_unicode(path).empty()) return false;
  std::string_view trimmed = path;
  while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/')) {
    trimmed.remove_suffix(1);
  }
  // Counted in characters after the trailing separators are gone: "C:\" is down to "C:" and is
  // refused, while "C:\a" has four and goes on.
  if (chars_to_vec(trimmed).size() <= 3) return false;
  // Brings the path into the form of the table: "C:/Program Files/" becomes "c:\program files".
  std::string key = ascii_lower(path);
  for (char& c : key) {
    if (c == '/') c = '\\';
  }
  while (!key.empty() && key.back() == '\\') key.pop_back();
  for (std::string_view bare : kBareSystemFolders) {
    if (key == bare) return false;
  }
  return true;
}

// Walks with its own stack instead of recursion, so a deep tree cannot exhaust the call stack.
// `cap` counts files only; folders are not limited, and a folder that cannot be listed adds
// nothing.
std::uint64_t folder_size(const platform::Context& ctx, const std::string& folder,
                          std::uint64_t cap) {
  std::uint64_t total = 0;
  std::uint64_t files = 0;
  std::vector<std::string> pending{folder};
  while (!pending.empty() && files < cap) {
    // Moved out before the pop, because a push_back below may reallocate `pending` and would
    // invalidate a reference into it.
    const std::string dir = std::move(pending.back());
    pending.pop_back();
    auto entries = ctx.fs->list_dir(dir);
    if (!entries) continue;
    for (const platform::DirEntry& entry : *entries) {
      if (entry.info.is_symlink) continue;
      if (entry.info.is_dir) {
        pending.push_back(winpath::join(dir, entry.name));
        continue;
      }
      const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - total;
      total += std::min(room, entry.info.size);
      // Leaves only the inner loop; the condition of the outer one then ends the walk.
      if (++files >= cap) break;
    }
  }
  return total;
}

std::string format_install_date(std::int64_t unix_seconds) {
  using namespace std::chrono;
  // Years 1 to 9999: what eight digits can hold.
  constexpr std::int64_t kFirst = -62'135'596'800;  // 0001-01-01
  constexpr std::int64_t kEnd = 253'402'300'800;    // 10000-01-01
  if (unix_seconds < kFirst || unix_seconds >= kEnd) return {};
  // floor and not a truncating cast: -1 second belongs to 19691231, while truncation would give
  // 19700101.
  const sys_days day = floor<days>(sys_seconds(seconds(unix_seconds)));
  const year_month_day ymd(day);
  char out[16];
  std::snprintf(out, sizeof out, "%04d%02u%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return out;
}

std::vector<InstalledApp> list_installed_apps(const platform::Context& ctx,
                                              const platform::Registry& registry,
                                              const ListingSources& sources) {
  const LaunchHistory history =
      read_userassist_history(registry, *ctx.env, sources.userassist_root);
  const AppIdHistory app_ids = read_userassist_app_ids(registry, sources.userassist_root);
  const TimeMap prefetch = read_prefetch_last_run(ctx);
  std::vector<InstalledApp> apps = list_uninstall_entries(registry, sources.uninstall_roots);
  for (InstalledApp& app : apps) {
    const std::optional<std::string> exe = find_main_executable(ctx, app);
    app.last_used_unix = last_use(ctx, app, exe, history, app_ids, prefetch);
  }
  for (InstalledApp& app : apps) fill_install_date(ctx, app);
  // The cap applies to each program separately, not to the listing as a whole.
  for (InstalledApp& app : apps) fill_size(ctx, app, sources.size_walk_cap);
  return apps;
}

}  // namespace corvantix::apps
