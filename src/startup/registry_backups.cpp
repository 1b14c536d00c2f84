/*
 * Lists the .reg files of one backup folder, imports a chosen one and shows the folder in
 * Explorer. An import takes a path from its caller and checks it afresh before the reg tool sees
 * it, whether or not it came from the listing. A folder that cannot be listed gives an empty list,
 * while the other two operations return an error.
 */
#include "startup/registry_backups.h"

#include <algorithm>
#include <chrono>

#include "common/data_dir.h"
#include "common/shell_commands.h"
#include "core/winpath.h"
#include "startup/file_extension.h"
#include "wire/time_text.h"

namespace corvantix::startup {

namespace {

constexpr std::string_view kBackupsFolderName = "registry-backups";

std::string backup_time_text(platform::FileTime modified) {
  // A time before the clock's zero point becomes an empty text, which the listing's descending
  // sort puts last.
  if (modified < platform::FileTime{}) return "";
  const auto seconds = std::chrono::floor<std::chrono::seconds>(modified);
  return wire::format_time_offset(std::chrono::time_point_cast<std::chrono::nanoseconds>(seconds));
}

}  // namespace

std::string registry_backups_folder(const platform::Context& ctx) {
  return winpath::join(data_dir_or_fallback(ctx), kBackupsFolderName);
}

std::vector<RegistryBackupFile> list_registry_backup_files(const platform::Context& ctx) {
  const std::string folder = registry_backups_folder(ctx);
  std::vector<RegistryBackupFile> out;
  auto listed = ctx.fs->list_dir(folder);
  if (!listed) return out;
  for (const platform::DirEntry& entry : *listed) {
    if (!has_extension_ignoring_case(entry.name, "reg")) continue;
    out.push_back({winpath::join(folder, entry.name), entry.name, entry.info.size,
                   backup_time_text(entry.info.modified)});
  }
  // Sorts by the time text, largest first; files with equal texts keep the folder's order.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.modified > b.modified; });
  return out;
}

Status import_registry_backup(const platform::Context& ctx, const cleanup::RegTool& reg,
                              std::string_view path) {
  const std::string given(path);
  const std::string not_found = "backup not found: " + given;
  // Tested before the extension, so a missing file is "not found" whatever its name.
  if (!ctx.fs->stat(given)) return make_error(not_found);
  if (!has_extension_ignoring_case(winpath::file_name(given), "reg")) {
    return make_error("not a .reg file");
  }
  // Only the backups this program wrote: a link or ".." that leads elsewhere, or any
  // other file the page might name, would import whatever it holds with our rights.
  auto resolved = ctx.fs->canonical(given);
  auto folder = ctx.fs->canonical(registry_backups_folder(ctx));
  // Both sides are resolved, so a data folder reached through a link still matches. The file must
  // lie directly in the folder, not in a subfolder.
  if (!resolved || !folder || !winpath::same_path(winpath::parent(*resolved), *folder)) {
    return make_error(not_found);
  }
  auto info = ctx.fs->lstat(*resolved);
  // A directory can be named "x.reg" and pass the extension test; it is turned away here.
  if (!info || info->is_dir || info->is_symlink) return make_error(not_found);
  auto ran = reg.run({"import", *resolved});
  // The tool failing to run and the tool ending with a nonzero code are reported apart.
  if (!ran) return make_error(ran.error());
  if (ran->exit_code != 0) {
    return make_error("reg import failed (exit " + std::to_string(ran->exit_code) + ")");
  }
  return Status::success();
}

Result<std::string> open_registry_backups_folder(const platform::Context& ctx) {
  // There is no fallback folder here, unlike in registry_backups_folder.
  auto dir = data_dir(ctx);
  if (!dir) return make_error("no local data dir");
  const std::string folder = winpath::join(*dir, kBackupsFolderName);
  // Created first, so that there is a folder to show even before any backup exists.
  if (Status made = ctx.fs->create_directories(folder); !made) return make_error(made.error());
  show_in_explorer(ctx, folder);
  return folder;
}

}  // namespace corvantix::startup
