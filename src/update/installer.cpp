/*
 * Picks how to open a downloaded file from its ending, proves the file against the digest recorded
 * in VerifiedDownloads, and only then spawns the program. The cheap checks on existence and ending
 * come first, so a path that cannot be used is refused before its contents are hashed. Refusals go
 * through refused, whose message names the path or the launch error.
 */
#include "update/installer.h"

#include "core/text.h"
#include "core/winpath.h"
#include "platform/file_guard.h"
#include "update/update_download.h"
#include "wire/record.h"

template <>
struct corvantix::wire::Record<corvantix::update::UpdateInstallResult> {
  using R = corvantix::update::UpdateInstallResult;
  static constexpr std::string_view name = "UpdateInstallResult";
  static constexpr auto fields =
      std::make_tuple(field("ok", &R::ok), field("message", &R::message));
};

namespace corvantix::update {

namespace {

UpdateInstallResult refused(std::string message) { return {false, std::move(message)}; }

std::string explorer_path(const platform::Context& ctx) {
  // The fixed path stands in when the folder lookup gives nothing, so Explorer is still named by a
  // full path.
  const std::optional<std::string> windows = ctx.folders->path(platform::KnownFolder::Windows);
  return winpath::join(windows ? *windows : std::string("C:\\Windows"), "explorer.exe");
}

}  // namespace

UpdateInstallResult launch_installer(const platform::Context& ctx,
                                     const VerifiedDownloads& verified,
                                     const std::string& local_path) {
  Result<platform::FileInfo> info = ctx.fs->stat(local_path);
  if (!info || info->is_dir) return refused("Installer not found: " + local_path);

  // A path under four bytes would make the subtraction wrap, so it gets an empty ending and is
  // refused below. Lower-casing lets "Setup.EXE" match ".exe".
  const std::string ending =
      local_path.size() < 4 ? std::string() : ascii_lower(local_path.substr(local_path.size() - 4));
  platform::ProcessSpec spec;
  if (ending == ".msi") {
    spec.program = ctx.processes->system_program("msiexec.exe");
    spec.args = {"/i", local_path};
  } else if (ending == ".exe") {
    spec.program = local_path;
  } else if (ending == ".zip") {
    spec.program = explorer_path(ctx);
    spec.args = {"/select,", local_path};
  } else {
    return refused("Unsupported installer extension: " + local_path);
  }

  // Only what this process downloaded and verified, and only while it is unchanged.
  const std::optional<std::string> digest = verified.digest_of(local_path);
  if (!digest) return refused("Installer not verified: " + local_path);
  // The handle is opened before hashing and lives until the function returns, after the spawn.
  // Hashing first and opening later would leave a gap in which the file could change.
  Result<std::unique_ptr<platform::ReadHandle>> held =
      platform::open_read_denying_changes(ctx, local_path);
  if (!held) return refused("Installer not verified: " + local_path);
  Result<std::string> now = sha256_of_file(ctx, **held);
  if (!now || *now != *digest) return refused("Installer not verified: " + local_path);

  Result<std::uint32_t> started = ctx.processes->spawn_detached(spec);
  if (!started) return refused("Failed to launch installer: " + started.error());
  return {true, "Installer launched. The app will exit so it can update."};
}

std::string encode_install_result(const UpdateInstallResult& result) {
  return wire::encode(result);
}

}  // namespace corvantix::update
