/*
 * Decides whether a folder named by the user may be walked, and converts between the extended and
 * display forms of its path. check_path_scope first tests the raw text, then resolves it through
 * the file-system port, and judges the resolved path by its metadata and by folders named in the
 * environment. The folder comparisons therefore see the place a link leads to, not the text
 * received. Messages about a resolved path use the display form, comparisons its lowercased copy,
 * and a success returns the extended form.
 */
#include "forensics/path_safety.h"

#include <optional>

#include "core/text.h"
#include "core/winpath.h"
#include "platform/os_error_kind.h"

namespace corvantix::forensics {

namespace {

using ScopeKind = PathScopeError::Kind;

PathScopeError refuse(ScopeKind kind, std::string payload = {}) {
  return {kind, std::move(payload)};
}

// Whole components only: c:\users\ann holds c:\users\ann\x but not c:\users\anna.
bool lies_within(std::string_view copy, std::string_view folder) {
  if (copy.size() < folder.size() || copy.substr(0, folder.size()) != folder) return false;
  if (copy.size() == folder.size() || folder.back() == '\\') return true;
  return copy[folder.size()] == '\\';
}

// Unset and empty variables both give nothing, so the caller skips that folder's test; this also
// keeps an empty folder away from lies_within.
std::optional<std::string> lowered_env(const platform::Environment& env, const char* name) {
  auto value = env.get(name);
  if (!value || value->empty()) return std::nullopt;
  return ascii_lower(*value);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A text that begins with two separators names a share or a device, and opening it would
// contact the host it names; only the extended and device forms of a drive path
// ("\\?\C:", "\\.\C:") are local.
bool names_share_or_device(std::string_view path) {
  if (path.size() < 2 || !winpath::is_separator(path[0]) || !winpath::is_separator(path[1]))
    return false;
  // The length test comes first so that indexes 2 to 5 exist. \\?\C:\x passes as a drive form,
  // while \\?\UNC\s\x has 'N' at index 5 and counts as a share.
  const bool drive_form = path.size() >= 6 && (path[2] == '?' || path[2] == '.') &&
                          winpath::is_separator(path[3]) && is_ascii_letter(path[4]) &&
                          path[5] == ':';
  return !drive_form;
}

}  // namespace

std::string PathScopeError::display() const {
  switch (kind) {
    case ScopeKind::empty:
      return "path is empty";
    case ScopeKind::too_long:
      return "path too long: " + payload + " bytes (max " + std::to_string(kMaxScopePathBytes) +
             ")";
    case ScopeKind::nul_byte:
      return "path contains NUL byte";
    case ScopeKind::network_share:
      return "UNC paths are not allowed for forensic walks";
    case ScopeKind::drive_root:
      return "drive root (" + payload + ") is too broad; choose a subdirectory";
    case ScopeKind::system_folder:
      return "system root and its subdirectories are not allowed: " + payload;
    case ScopeKind::program_folder:
      return "Program Files / ProgramData are not allowed: " + payload;
    case ScopeKind::outside_profile:
      return "path is not within the user profile: " + payload;
    case ScopeKind::link:
      return "path is a reparse point or symlink: " + payload;
    case ScopeKind::missing:
      return "path does not exist: " + payload;
    case ScopeKind::not_a_folder:
      return "path is not a directory: " + payload;
    case ScopeKind::unresolvable:
      return "could not canonicalize path: " + payload;
  }
  return payload;
}

Result<std::string> final_folder_path(const platform::FileSystem& fs, const std::string& path) {
  auto plain = fs.canonical(path);
  if (!plain) return plain;
  // A form other than a drive or share path (a volume GUID path) already has it.
  if (plain->rfind("\\\\?\\", 0) == 0) return plain;
  if (plain->rfind("\\\\", 0) == 0) return "\\\\?\\UNC\\" + plain->substr(2);
  return "\\\\?\\" + *plain;
}

std::string display_path(std::string_view final_path) {
  // The longer prefix goes first: the plain four-character one also matches \\?\UNC\s\x and would
  // leave UNC\s\x.
  if (final_path.rfind("\\\\?\\UNC\\", 0) == 0) {
    return "\\\\" + std::string(final_path.substr(8));
  }
  if (final_path.rfind("\\\\?\\", 0) == 0) return std::string(final_path.substr(4));
  return std::string(final_path);
}

PathScopeResult check_path_scope(const platform::Context& ctx, std::string_view path) {
  if (path.empty()) return refuse(ScopeKind::empty);
  if (path.size() > kMaxScopePathBytes)
    return refuse(ScopeKind::too_long, std::to_string(path.size()));
  if (path.find('\0') != std::string_view::npos) return refuse(ScopeKind::nul_byte);

  // Must precede the canonical() call below, which opens the path and could contact the named
  // host.
  if (names_share_or_device(path)) return refuse(ScopeKind::network_share);

  const std::string received(path);
  const platform::FileSystem& fs = *ctx.fs;
  auto final_path = final_folder_path(fs, received);
  if (!final_path) {
    if (platform::is_not_found_error(final_path.error())) {
      return refuse(ScopeKind::missing, received);
    }
    return refuse(ScopeKind::unresolvable, received + ": " + final_path.error());
  }
  const std::string canonical = std::move(*final_path);
  const std::string display = display_path(canonical);
  const std::string copy = ascii_lower(display);

  // The text test above sees only what was received; a drive path can still resolve to a share,
  // which then shows up here as \\s\x.
  if (copy.rfind("\\\\", 0) == 0 && !(copy.size() >= 4 && copy.rfind("\\\\?\\", 0) == 0)) {
    return refuse(ScopeKind::network_share);
  }
  if (!fs.stat(canonical)) return refuse(ScopeKind::missing, display);
  auto own = fs.lstat(canonical);
  if (!own) return refuse(ScopeKind::unresolvable, display + ": " + own.error());
  // The port's is_symlink is the name-surrogate test of the entry's own reparse tag
  // (symbolic links, junctions, mount points); other reparse points (cloud files) pass.
  if (own->is_symlink && (own->attributes & platform::kAttributeReparsePoint) != 0) {
    return refuse(ScopeKind::link, display);
  }
  if ((own->attributes & platform::kAttributeDirectory) == 0) {
    return refuse(ScopeKind::not_a_folder, display);
  }
  // Exactly three characters, such as C:\, make a root; C:\x has four and goes on to the folder
  // tests.
  if (display.size() == 3 && is_ascii_letter(display[0]) && display[1] == ':' &&
      (display[2] == '\\' || display[2] == '/')) {
    return refuse(ScopeKind::drive_root, display);
  }

  const platform::Environment& env = *ctx.env;
  const std::optional<std::string> system_root =
      env.get("SystemRoot") ? lowered_env(env, "SystemRoot") : lowered_env(env, "windir");
  if (system_root && lies_within(copy, *system_root))
    return refuse(ScopeKind::system_folder, display);
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramData"}) {
    const auto folder = lowered_env(env, name);
    if (folder && lies_within(copy, *folder)) return refuse(ScopeKind::program_folder, display);
  }
  if (const auto profile = lowered_env(env, "USERPROFILE");
      profile && !lies_within(copy, *profile)) {
    return refuse(ScopeKind::outside_profile, display);
  }
  return canonical;
}

// Wider than the link test in check_path_scope: there a reparse point that is no link, such as a
// cloud file, passes, but here the attribute alone is enough.
bool is_link_or_reparse_point(const platform::FileInfo& entry) {
  return entry.is_symlink || (entry.attributes & platform::kAttributeReparsePoint) != 0;
}

}  // namespace corvantix::forensics
