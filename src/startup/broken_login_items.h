#pragma once
// Login items that would start something that is not there: enabled Run values whose
// program file is missing, and Startup-folder shortcuts that cannot be read, cannot be
// decoded or point to a missing file. Removal acts only on what a fresh scan still lists:
// an HKCU Run value is deleted after its .reg backup, a shortcut goes to the Recycle Bin.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/context.h"
#include "tweaks/registry_dword.h"
#include "wire/record.h"

namespace corvantix::startup {

struct BrokenLoginItem {
  std::string id;
  std::string name;
  std::string source;  // "Registry" or "Startup Folder"
  std::string source_detail;
  std::string command;
  std::optional<std::string> resolved_target;
  std::string reason;
  std::string icon;
  bool removable = false;
  bool operator==(const BrokenLoginItem&) const = default;
};

struct LoginItemRemoval {
  std::string id;
  bool ok = false;
  std::optional<std::string> error;
  std::optional<std::string> note;
  bool operator==(const LoginItemRemoval&) const = default;
};

struct LoginItemRemovalReport {
  std::vector<LoginItemRemoval> removed;
  std::vector<LoginItemRemoval> failed;
  bool operator==(const LoginItemRemovalReport&) const = default;
};

// Programs that start something else: their arguments are not judged, so an entry that
// starts one of them is never reported. Compared ignoring ASCII case.
inline constexpr std::string_view LAUNCHER_PROGRAMS[] = {
    "cmd.exe",     "pwsh.exe",     "mshta.exe",    "wscript.exe",  "cscript.exe",
    "msiexec.exe", "rundll32.exe", "regsvr32.exe", "explorer.exe", "powershell.exe"};

inline constexpr std::string_view kHklmReadOnly =
    "HKLM entries are read-only in this view; use the Startup Manager";

// None when the target exists or is not judged (shell application ids, "ms-" URIs,
// launchers, bare program names); otherwise the path as checked (environment references
// expanded, "/" turned into "\") and why it counts as missing.
std::optional<std::pair<std::string, std::string>> resolve_command_target(
    const platform::Context& ctx, std::string_view target);

// The enabled Run values and Startup-folder shortcuts that are broken, in the order of
// the startup listing. Never fails.
std::vector<BrokenLoginItem> scan_broken_login_items(const platform::Context& ctx,
                                                     const platform::Registry& registry);

// One fresh scan, then each id in order against it. delete_registry_item and
// recycle_path write the audit lines.
LoginItemRemovalReport remove_broken_login_items(const tweaks::RegistryPorts& ports,
                                                 const std::vector<std::string>& ids);

}  // namespace corvantix::startup

template <>
struct corvantix::wire::Record<corvantix::startup::BrokenLoginItem> {
  using E = corvantix::startup::BrokenLoginItem;
  static constexpr std::string_view name = "BrokenLoginItem";
  static constexpr auto fields =
      std::make_tuple(field("id", &E::id), field("name", &E::name), field("source", &E::source),
                      field("sourceDetail", &E::source_detail), field("command", &E::command),
                      field("resolvedTarget", &E::resolved_target), field("reason", &E::reason),
                      field("icon", &E::icon), field("removable", &E::removable));
};

template <>
struct corvantix::wire::Record<corvantix::startup::LoginItemRemoval> {
  using E = corvantix::startup::LoginItemRemoval;
  static constexpr std::string_view name = "LoginItemRemoval";
  static constexpr auto fields = std::make_tuple(
      field("id", &E::id), field("ok", &E::ok), field("error", &E::error), field("note", &E::note));
};

template <>
struct corvantix::wire::Record<corvantix::startup::LoginItemRemovalReport> {
  using E = corvantix::startup::LoginItemRemovalReport;
  static constexpr std::string_view name = "LoginItemRemovalReport";
  static constexpr auto fields =
      std::make_tuple(field("removed", &E::removed), field("failed", &E::failed));
};
