/*
 * Finds the executable that most likely is the installed program itself, going from paths recorded
 * in its uninstall entry to guesses built from its name. Each stage returns as soon as it has a
 * result, so a later one runs only when those before it gave none. The command stage can also
 * leave behind the folder of an installer-named program, which a later stage searches. The folder
 * stages share one recursive search and one name key, and every path found leaves
 * find_main_executable through path_key.
 */
#include "apps/main_executable.h"

#include <cstdint>
#include <vector>

#include "apps/app_name.h"
#include "apps/installed_listing.h"
#include "apps/path_key.h"
#include "core/text.h"
#include "core/unicode_class.h"
#include "core/winpath.h"

namespace corvantix::apps {

namespace {

// Compared with the ASCII lower-cased folder name, so entries added here must be lower case.
constexpr std::string_view kSkippedSearchFolders[] = {
    "vk", "vulkan", "locales", "uninstall", "resources", "swiftshader", "node_modules"};

std::string trim_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

// White space goes first: a quote with a blank outside it would not be at the end of the text and
// would stay.
std::string trim_space_then_quotes(std::string_view text) {
  return trim_quotes(trim_unicode(text));
}

// Quotes go first, so blanks just inside them are removed as well.
std::string trim_quotes_then_space(std::string_view text) {
  return trim_unicode(trim_quotes(text));
}

// A decimal signed 32-bit number, an optional sign first (the icon index of ",-101").
bool is_icon_index(std::string_view text) {
  const std::string t = trim_unicode(text);
  std::string_view s = t;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Checked after each digit, so a long run of digits cannot overflow the 64-bit value. The
    // limit is one above the positive maximum because -2147483648 is valid; the return below
    // refuses 2147483648 without a minus sign.
    if (value > 2147483648LL) return false;
  }
  return negative || value <= 2147483647LL;
}

// The path test comes first, so a refused path never reaches the file system.
bool exists(const platform::Context& ctx, const std::string& path) {
  return may_probe(path) && ctx.fs->exists(path);
}

bool is_plain_dir(const platform::Context& ctx, const std::string& path) {
  if (!may_probe(path)) return false;
  // lstat describes a link itself and not its target, which is what lets the link test below
  // refuse it.
  auto info = ctx.fs->lstat(path);
  return info && info->is_dir && !info->is_symlink;
}

// The text up to the first Unicode white-space character.
std::string first_word(std::string_view text) {
  const std::vector<char32_t> chars = chars_to_vec(text);
  std::vector<char32_t> out;
  for (char32_t cp : chars) {
    if (is_white_space(cp)) break;
    out.push_back(cp);
  }
  return string_from_chars(out);
}

// The program of an uninstall command, or none when a quoted one is not closed or empty.
std::optional<std::string> command_program(std::string_view command) {
  const std::string c = trim_unicode(command);
  if (c.empty()) return std::nullopt;
  if (c.front() == '"') {
    const std::size_t close = c.find('"', 1);
    if (close == std::string::npos || close == 1) return std::nullopt;
    return c.substr(1, close - 1);
  }
  return first_word(c);
}

// A dot in first place does not start an extension: .exe stays whole, while a.b.exe gives a.b.
std::string file_stem(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

bool is_skipped_folder(const std::string& name) {
  const std::string lower = ascii_lower(name);
  for (std::string_view s : kSkippedSearchFolders) {
    if (lower == s) return true;
  }
  return false;
}

}  // namespace

bool has_exe_extension(std::string_view path) {
  return path.size() >= 4 && ascii_lower(path.substr(path.size() - 4)) == ".exe";
}

bool is_installer_name(std::string_view path) {
  const std::string name = ascii_lower(winpath::file_name(path));
  if (name.empty()) return false;
  return name.starts_with("unins") || name == "setup.exe" || name == "msiexec.exe";
}

std::optional<std::string> search_folder_for_exe(const platform::Context& ctx,
                                                 const std::string& folder, std::string_view key,
                                                 int depth) {
  auto entries = ctx.fs->list_dir(folder);
  if (!entries) return std::nullopt;
  std::vector<std::string> sub_folders;
  std::vector<std::string> executables;
  std::optional<std::string> best;
  for (const platform::DirEntry& entry : *entries) {
    const std::string path = winpath::join(folder, entry.name);
    if (entry.info.is_dir && !entry.info.is_symlink) {
      if (!is_skipped_folder(entry.name)) sub_folders.push_back(path);
      continue;
    }
    if (!has_exe_extension(path)) continue;
    executables.push_back(path);
    // An empty key would be found in every name, so it matches nothing here. There is no break
    // after a match: a later one replaces it.
    if (!key.empty() && normalize_app_name(file_stem(entry.name)).find(key) != std::string::npos) {
      best = path;
    }
  }
  if (best) return best;
  // Callers start at depth 0, so folders at depths 0, 1 and 2 are listed.
  if (depth < 2) {
    for (const std::string& sub : sub_folders) {
      if (auto found = search_folder_for_exe(ctx, sub, key, depth + 1)) return found;
    }
  }
  // Several executables without a name match give none, as nothing tells them apart. The same rule
  // holds inside each sub-folder, so a lone executable there wins over a lone one here.
  if (executables.size() == 1) return executables.front();
  return std::nullopt;
}

std::optional<std::string> find_main_executable(const platform::Context& ctx,
                                                const InstalledApp& app) {
  if (app.icon_path) {
    const std::string text = trim_space_then_quotes(*app.icon_path);
    std::string path = text;
    // Only a real index is cut off, so a comma within a path survives. For "C:\App\a.exe",0 the
    // first trim removes just the opening quote; the closing one sits before the comma and goes
    // with the second trim.
    if (const std::size_t comma = text.rfind(',');
        comma != std::string::npos && is_icon_index(text.substr(comma + 1))) {
      path = trim_space_then_quotes(text.substr(0, comma));
    }
    if (!path.empty() && has_exe_extension(path) && exists(ctx, path) && !is_installer_name(path)) {
      return path_key(path);
    }
  }

  std::optional<std::string> uninstaller_folder;
  for (const auto* command : {&app.uninstall_string, &app.quiet_uninstall_string}) {
    if (!*command) continue;
    const std::optional<std::string> program = command_program(**command);
    if (!program || !has_exe_extension(*program) || !exists(ctx, *program)) continue;
    // A program not named like an installer is taken as the application itself. An installer-named
    // one only lends its folder, and the first command that has one decides which.
    if (!is_installer_name(*program)) return path_key(*program);
    if (!uninstaller_folder) uninstaller_folder = winpath::parent(*program);
  }

  // Only the first word of the name is used, so Foo Bar 2 is searched for by what Foo normalizes
  // to.
  const std::string key = normalize_app_name(first_word(trim_unicode(app.name)));

  // A bare system folder (C:\Program Files, C:\Windows ...) holds other programs: an
  // executable found there would lend this one another program's last use.
  if (app.install_location) {
    const std::string folder = trim_quotes_then_space(*app.install_location);
    if (is_sizeable_app_folder(folder) && is_plain_dir(ctx, folder)) {
      if (auto found = search_folder_for_exe(ctx, folder, key, 0)) return path_key(*found);
    }
  }
  if (uninstaller_folder && is_sizeable_app_folder(*uninstaller_folder) &&
      is_plain_dir(ctx, *uninstaller_folder)) {
    if (auto found = search_folder_for_exe(ctx, *uninstaller_folder, key, 0)) {
      return path_key(*found);
    }
  }
  // The searches above accept a key of one or two bytes because their folders belong to this
  // program; the ones below look in shared places, where so short a key would match by chance.
  if (key.size() <= 2) return std::nullopt;

  for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)"}) {
    const std::optional<std::string> root = ctx.env->get(variable);
    if (!root || !may_probe(*root)) continue;
    auto entries = ctx.fs->list_dir(*root);
    if (!entries) continue;
    for (const platform::DirEntry& entry : *entries) {
      if (!entry.info.is_dir || entry.info.is_symlink) continue;
      if (!eq_ignore_ascii_case(entry.name, key) && normalize_app_name(entry.name) != key) continue;
      if (auto found = search_folder_for_exe(ctx, winpath::join(*root, entry.name), key, 0)) {
        return path_key(*found);
      }
      // Only the first matching folder of each root is searched, even when it holds no usable
      // executable; the next root is still tried.
      break;
    }
  }

  if (const std::optional<std::string> path_list = ctx.env->get("PATH")) {
    for (const std::string& piece : split_collect(*path_list, ';')) {
      if (!may_probe(piece)) continue;
      const std::string candidate = winpath::join(piece, key + ".exe");
      auto info = ctx.fs->lstat(candidate);
      // Links are refused here too, and the first folder in search-path order that holds a plain
      // file wins.
      if (info && !info->is_dir && !info->is_symlink) return path_key(candidate);
    }
  }
  return std::nullopt;
}

}  // namespace corvantix::apps
