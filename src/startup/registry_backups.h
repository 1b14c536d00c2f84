#pragma once
// The .reg backups that registry deletions leave in the data folder's "registry-backups":
// their listing, the import of one of them, and the folder shown in Explorer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/registry_removal.h"
#include "core/result.h"
#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::startup {

struct RegistryBackupFile {
  std::string path;
  std::string name;
  std::uint64_t bytes = 0;
  std::string modified;  // UTC, "+00:00", whole seconds; empty before 1970
  bool operator==(const RegistryBackupFile&) const = default;
};

// The data folder (".\Corvantix" when the local application-data folder is unknown)
// joined with "registry-backups".
std::string registry_backups_folder(const platform::Context& ctx);

// The folder's files whose extension is "reg" in any letter case, newest first (by the
// text of `modified`, so undated ones come last; equal texts keep the listing's order).
// An unreadable or missing folder gives an empty list.
std::vector<RegistryBackupFile> list_registry_backup_files(const platform::Context& ctx);

// reg.exe's {"import", path} for a regular .reg file directly inside the backups folder,
// judged after links and ".." are resolved. Errors: "backup not found: " + path (missing,
// or anywhere else than in that folder), "not a .reg file", the tool's start failure, or
// "reg import failed (exit N)".
Status import_registry_backup(const platform::Context& ctx, const cleanup::RegTool& reg,
                              std::string_view path);

// Creates the folder with its parents, shows it in Explorer (a failed start is ignored)
// and answers its path. Errors: "no local data dir", or the creation error.
Result<std::string> open_registry_backups_folder(const platform::Context& ctx);

}  // namespace corvantix::startup

template <>
struct corvantix::wire::Record<corvantix::startup::RegistryBackupFile> {
  using E = corvantix::startup::RegistryBackupFile;
  static constexpr std::string_view name = "RegistryBackupFile";
  static constexpr auto fields =
      std::make_tuple(field("path", &E::path), field("name", &E::name), field("bytes", &E::bytes),
                      field("modified", &E::modified));
};
