/*
 * Shows a path in the system shell, but only if it is absolute, free of ".." and inside an allowed
 * root. Both entry points validate the split path first, then test it against their roots, then
 * hand the original text on to be shown. They differ in the roots: one compares whole components
 * with folders taken from environment variables, the other compares lower-cased text with the scan
 * roots it is given. Validation has to come first, since a ".." could pass a prefix test and still
 * lead outside the root.
 */
#include "cleanup/reveal.h"

#include <optional>

#include "core/text.h"
#include "core/winpath.h"

namespace corvantix::cleanup {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A path split as Windows splits it: the prefix (drive, share, device or "\\?\" form,
// drive letters upper-cased), a root marker when there is one, then the names. "." in
// the middle of an ordinary path falls away; a "\\?\" path keeps it.
struct SplitPath {
  // A bare drive is exactly two characters, "C:"; the other forms are longer, and absolute()
  // relies on that.
  std::string prefix;
  bool verbatim = false;
  bool has_root = false;
  std::vector<std::string> names;

  // "C:x" has a prefix but no root, and "\x" a root but no prefix; neither is absolute.
  bool absolute() const {
    // A share, device or "\\?\" prefix always names a root; a drive needs its "\".
    return !prefix.empty() && (has_root || prefix.size() > 2);
  }
  // The prefix, the root and the names, each one component.
  std::vector<std::string> components() const {
    std::vector<std::string> out;
    if (!prefix.empty()) out.push_back(prefix);
    if (has_root) out.emplace_back("\\");
    out.insert(out.end(), names.begin(), names.end());
    return out;
  }
};

// ".." is kept, because checked() has to see it to refuse the path.
std::vector<std::string> split_names(std::string_view rest, bool keep_dot) {
  std::vector<std::string> names;
  for (std::string& name : winpath::components(rest)) {
    if (name == "." && !keep_dot) continue;
    names.push_back(std::move(name));
  }
  return names;
}

// The first two names of a share ("server", "share"), as one prefix text.
std::string take_share(std::string_view& rest) {
  std::string out;
  for (int part = 0; part < 2; ++part) {
    while (!rest.empty() && winpath::is_separator(rest.front())) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !winpath::is_separator(rest[end])) ++end;
    out += "\\" + std::string(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return out;
}

SplitPath split(std::string_view path) {
  SplitPath out;
  std::string_view rest = path;
  auto sep = [](std::string_view p, std::size_t i) {
    return i < p.size() && winpath::is_separator(p[i]);
  };
  // Tested before the share form, which also begins with two separators and would take "?" for the
  // server name.
  if (rest.size() >= 4 && rest.substr(0, 4) == "\\\\?\\") {
    out.verbatim = true;
    rest.remove_prefix(4);
    if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':') {
      // Clearing bit 0x20 upper-cases an ASCII letter ("c" 0x63 becomes "C" 0x43); it holds only
      // because is_letter was checked first.
      out.prefix = std::string("\\\\?\\") + static_cast<char>(rest[0] & ~0x20) + ":";
      rest.remove_prefix(2);
    } else if (rest.size() >= 4 && eq_ignore_ascii_case(rest.substr(0, 3), "UNC") &&
               rest[3] == '\\') {
      rest.remove_prefix(3);
      // "\\?\UNC\server\share\x" gets the prefix "\\?\UNC\server\share" and the one name "x".
      out.prefix = "\\\\?\\UNC" + take_share(rest);
    } else {
      // Any other form takes its first name into the prefix, up to the next "\" or the end.
      std::size_t end = rest.find('\\');
      if (end == std::string_view::npos) end = rest.size();
      out.prefix = "\\\\?\\" + std::string(rest.substr(0, end));
      rest.remove_prefix(end);
    }
    // Only "\" separates in a "\\?\" path.
    out.has_root = true;
    std::size_t pos = 0;
    // Runs of "\" are skipped and give no empty names. A "/" stays part of its name, which is why
    // split_names is not used here.
    while (pos < rest.size()) {
      while (pos < rest.size() && rest[pos] == '\\') ++pos;
      std::size_t end = rest.find('\\', pos);
      if (end == std::string_view::npos) end = rest.size();
      if (end > pos) out.names.emplace_back(rest.substr(pos, end - pos));
      pos = end;
    }
    return out;
  }
  if (sep(rest, 0) && sep(rest, 1)) {
    if (rest.size() >= 4 && rest[2] == '.' && sep(rest, 3)) {
      rest.remove_prefix(4);
      std::size_t end = 0;
      while (end < rest.size() && !winpath::is_separator(rest[end])) ++end;
      out.prefix = "\\\\.\\" + std::string(rest.substr(0, end));
      rest.remove_prefix(end);
    } else {
      rest.remove_prefix(2);
      // take_share supplies one of the two leading backslashes, this literal the other.
      out.prefix = "\\" + take_share(rest);
    }
    out.has_root = true;
  } else if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':') {
    out.prefix = std::string(1, static_cast<char>(rest[0] & ~0x20)) + ":";
    rest.remove_prefix(2);
    out.has_root = sep(rest, 0);
  } else {
    out.has_root = sep(rest, 0);
  }
  out.names = split_names(rest, false);
  return out;
}

// "path must be absolute" or "path must be normalized", else the split path.
Result<SplitPath> checked(std::string_view path) {
  SplitPath split_path = split(path);
  if (!split_path.absolute()) return make_error("path must be absolute");
  for (const std::string& name : split_path.names) {
    // In a "\\?\" path "." is kept as a name and refused here; in an ordinary path split() has
    // already dropped it.
    if (name == ".." || (name == "." && split_path.verbatim)) {
      return make_error("path must be normalized");
    }
  }
  return split_path;
}

// Whole components are compared, so "C:\Users\Ann" does not cover "C:\Users\Anna". The comparison
// is exact: letter case counts, except for the drive letter, which split() has upper-cased.
bool starts_with_components(const std::vector<std::string>& path,
                            const std::vector<std::string>& root) {
  if (root.size() > path.size()) return false;
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (path[i] != root[i]) return false;
  }
  return true;
}

std::string key_of(std::string_view path) { return ascii_lower(winpath::to_backslashes(path)); }

// The file selected in its folder, or the nearest folder that exists.
Status show(const platform::Context& ctx, const platform::ShellOpen& shell,
            const std::string& path) {
  // A folder, or a path that cannot be read, falls through to the climb below. If only C:\a
  // exists, C:\a\b\gone.txt opens C:\a.
  auto info = ctx.fs->stat(path);
  if (info && !info->is_dir) return shell.show_selected(path);
  std::string candidate = path;
  while (!candidate.empty() && !ctx.fs->exists(candidate)) candidate = winpath::parent(candidate);
  if (candidate.empty()) return make_error("no existing ancestor");
  return shell.open_folder(candidate);
}

}  // namespace

Status reveal_path(const platform::Context& ctx, const platform::ShellOpen& shell,
                   std::string_view path) {
  auto split_path = checked(path);
  if (!split_path) return make_error(split_path.error());
  const std::vector<std::string> components = split_path->components();
  bool allowed = false;
  for (const char* variable : {"USERPROFILE", "LOCALAPPDATA", "APPDATA", "ProgramData",
                               "ProgramFiles", "ProgramFiles(x86)", "SystemRoot", "SystemDrive"}) {
    auto value = ctx.env->get(variable);
    // An empty value would split into no components, and an empty root is the start of every path.
    if (!value || value->empty()) continue;
    // A value of just "C:" gives the single component "C:", so it covers every path on that drive.
    if (starts_with_components(components, split(*value).components())) {
      allowed = true;
      break;
    }
  }
  if (!allowed) return make_error("path outside allowed roots");
  return show(ctx, shell, std::string(path));
}

Status reveal_scanned_path(const platform::Context& ctx, const platform::ShellOpen& shell,
                           std::string_view path, const std::vector<std::string>& scan_roots) {
  auto split_path = checked(path);
  if (!split_path) return make_error(split_path.error());
  const std::string key = key_of(path);
  bool inside = false;
  for (const std::string& root : scan_roots) {
    // Separators at the end are removed so that "C:\" becomes "c:" and the boundary test below
    // finds the "\" at the same place for every root.
    std::string root_key = key_of(root);
    while (!root_key.empty() && root_key.back() == '\\') root_key.pop_back();
    // The character after the root must be a separator: root "c:\data" covers "c:\data\x" but not
    // "c:\database".
    if (key == root_key || (key.size() > root_key.size() && key.starts_with(root_key) &&
                            key[root_key.size()] == '\\')) {
      inside = true;
      break;
    }
  }
  if (!inside) return make_error("path outside scanned roots");
  return show(ctx, shell, std::string(path));
}

// The status is dropped, so the caller does not learn whether the window opened.
void open_recycle_bin(const platform::ShellOpen& shell) { (void)shell.open_recycle_bin(); }

}  // namespace corvantix::cleanup
