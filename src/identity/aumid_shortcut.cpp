/*
 * Keeps a Start-menu shortcut in step with the running executable and the application identifier.
 * The two are joined into a binding text, which is compared with the marker file; a missing
 * shortcut or a differing marker leads to a new shortcut and then a new marker. Each failure
 * becomes an error text naming its step, and the outcome is turned into at most one line on
 * standard error. The entry point used at start runs this once per process.
 */
#include "identity/aumid_shortcut.h"

#include <cstdio>
#include <mutex>

#include "common/data_dir.h"
#include "core/text.h"
#include "core/winpath.h"
#include "identity/app_id.h"
#include "identity/system_shell.h"

namespace corvantix::identity {

namespace {

// "\\?\C:\x" for "C:\x", "\\?\UNC\server\share" for "\\server\share".
std::string long_path_form(const std::string& path) {
  // This test comes first because a path that already has the prefix also begins with two
  // backslashes and would otherwise be treated as a network share.
  if (path.starts_with("\\\\?\\")) return path;
  if (path.starts_with("\\\\")) return "\\\\?\\UNC\\" + path.substr(2);
  return "\\\\?\\" + path;
}

bool marker_matches(const platform::Context& ctx, std::string_view binding) {
  const auto marker = aumid_marker_path(ctx);
  // A marker that can't be located, read or decoded counts as a mismatch, which costs one extra
  // rewrite of the shortcut rather than an error.
  if (!marker) return false;
  auto content = ctx.fs->read_file(*marker);
  return content && is_valid_utf8(*content) && *content == binding;
}

}  // namespace

std::string binding_text(std::string_view app_id, std::string_view exe_path) {
  std::string out(app_id);
  out.push_back('\n');
  out.append(exe_path);
  return out;
}

std::optional<std::string> aumid_marker_path(const platform::Context& ctx) {
  const auto dir = data_dir(ctx);
  if (!dir) return std::nullopt;
  return winpath::join(*dir, ".aumid-bound");
}

Status write_aumid_marker(const platform::Context& ctx, std::string_view binding) {
  const auto marker = aumid_marker_path(ctx);
  if (!marker) return make_error("no LOCALAPPDATA");
  const std::string folder = winpath::parent(*marker);
  if (Status s = ctx.fs->create_directories(folder); !s) {
    return make_error("create " + folder + ": " + s.error());
  }
  if (Status s = ctx.fs->write_file(*marker, binding); !s) {
    return make_error("write " + *marker + ": " + s.error());
  }
  return Status::success();
}

std::optional<std::string> find_shortcut_icon(const platform::Context& ctx,
                                              std::string_view exe_path) {
  const std::string folder = winpath::parent(exe_path);
  if (folder.empty()) return std::nullopt;
  // The ".." steps stay in the path as written: the build trees keep the icons there.
  const std::string candidates[] = {
      winpath::join(folder, "icon.ico"),
      winpath::join_all(folder, "resources", "icons", "icon.ico"),
      winpath::join_all(folder, "..", "..", "icons", "icon.ico"),
      winpath::join_all(folder, "..", "..", "..", "icons", "icon.ico"),
  };
  // Order decides: the first candidate that exists and isn't a folder wins, and a failed stat just
  // moves on to the next. If the canonical form can't be had, the candidate is returned as joined,
  // without the long-path prefix.
  for (const auto& candidate : candidates) {
    auto info = ctx.fs->stat(candidate);
    if (!info || info->is_dir) continue;
    auto canonical = ctx.fs->canonical(candidate);
    return canonical ? long_path_form(*canonical) : candidate;
  }
  return std::nullopt;
}

Result<ShortcutOutcome> write_aumid_shortcut(const platform::Context& ctx,
                                             const platform::ShellIdentity& shell,
                                             std::string_view app_id) {
  auto exe = shell.current_executable();
  if (!exe) return make_error("current_exe: " + exe.error());
  const std::string exe_dir = winpath::parent(*exe);
  if (exe_dir.empty()) return make_error("exe has no parent dir");
  const auto appdata = ctx.env->get("APPDATA");
  if (!appdata) return make_error("%APPDATA% is not set");
  const std::string folder =
      winpath::join_all(*appdata, "Microsoft", "Windows", "Start Menu", "Programs");
  if (Status s = ctx.fs->create_directories(folder); !s) {
    return make_error("create " + folder + ": " + s.error());
  }
  const std::string link = winpath::join(folder, "Corvantix.lnk");
  // The path is part of the binding, so a program started from another folder no longer matches
  // the old marker and has its shortcut rewritten.
  const std::string binding = binding_text(app_id, *exe);

  // Any kind of entry under the shortcut's name counts as present.
  if (ctx.fs->lstat(link).ok() && marker_matches(ctx, binding)) {
    return ShortcutOutcome::up_to_date;
  }

  platform::ShortcutSpec spec;
  spec.path = link;
  spec.target = *exe;
  spec.working_dir = exe_dir;
  spec.description = std::string(kShortcutDescription);
  // Without an icon file the executable itself serves as the icon source, at index 0.
  spec.icon_path = find_shortcut_icon(ctx, *exe).value_or(*exe);
  spec.icon_index = 0;
  spec.app_user_model_id = std::string(app_id);
  // The marker must follow this step. Written earlier, it could vouch for an old shortcut that was
  // never replaced, and later starts would skip the repair.
  if (Status s = shell.write_shortcut(spec); !s) return make_error(s.error());

  // The shortcut stays written when only the marker fails; the next start writes both.
  if (Status s = write_aumid_marker(ctx, binding); !s) return make_error(s.error());
  return ShortcutOutcome::written;
}

std::optional<std::string> aumid_shortcut_message(const Result<ShortcutOutcome>& outcome,
                                                  std::string_view app_id) {
  if (!outcome) return "[aumid-shortcut] failed: " + outcome.error() + "\n";
  if (*outcome == ShortcutOutcome::written) {
    return "[aumid-shortcut] wrote new shortcut for '" + std::string(app_id) + "'\n";
  }
  return std::nullopt;
}

void ensure_aumid_shortcut(const platform::Context& ctx, const platform::ShellIdentity& shell) {
  // One flag serves the whole process, whatever ports are passed. A run that returns an error uses
  // it up too, so the next attempt comes with the next process.
  static std::once_flag once;
  std::call_once(once, [&] {
    const auto message =
        aumid_shortcut_message(write_aumid_shortcut(ctx, shell, kAppUserModelId), kAppUserModelId);
    if (message) {
      std::fwrite(message->data(), 1, message->size(), stderr);
      std::fflush(stderr);
    }
  });
}

void ensure_aumid_shortcut() { ensure_aumid_shortcut(platform::system_context(), system_shell()); }

}  // namespace corvantix::identity
