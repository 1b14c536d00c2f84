#pragma once
// What starts with Windows: Run and RunOnce values, Startup-folder files, logon tasks and
// automatic services, each with the id that set_startup_entry_enabled takes back.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/registry.h"
#include "wire/record.h"

namespace corvantix::startup {

struct StartupEntry {
  std::string id;
  std::string name;
  std::optional<std::string> publisher;
  std::optional<std::string> command;
  std::string source;  // "Registry", "Startup Folder", "Scheduled Task", "Service"
  std::string source_detail;
  bool enabled = true;
  std::string risk;  // "low", "medium", "high"
  std::string icon;
  std::optional<std::string> note;
  bool operator==(const StartupEntry&) const = default;
};

struct RunKeySource {
  std::string_view hive;
  std::string_view sub_key;
  std::string_view label;
};

inline constexpr RunKeySource kRunKeySources[] = {
    {"HKCU", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "HKCU Run"},
    {"HKCU", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "HKCU RunOnce"},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "HKLM Run"},
    {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "HKLM RunOnce"},
    {"HKLM", "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "HKLM Run (32-bit)"},
};

// The prefix of a disabled Run value's name and the sub-folder of disabled shortcuts.
inline constexpr std::string_view kDisabledPrefix = "CorvantixDisabled__";
inline constexpr std::string_view kDisabledFolder = "CorvantixDisabled";

struct StartupFolder {
  std::string path;
  std::string_view label;
};

// %APPDATA% and %ProgramData% joined with "Microsoft\Windows\Start Menu\Programs\Startup",
// in that order; a folder whose variable is unset is left out.
std::vector<StartupFolder> startup_folders(const platform::Context& ctx);

// Every source in order; a source that cannot be read gives nothing.
std::vector<StartupEntry> enumerate_startup_entries(const platform::Context& ctx,
                                                    const platform::Registry& registry);

// The risk of disabling a logon task, by its path (case-sensitive).
std::string_view task_risk(std::string_view task_path);

}  // namespace corvantix::startup

template <>
struct corvantix::wire::Record<corvantix::startup::StartupEntry> {
  using E = corvantix::startup::StartupEntry;
  static constexpr std::string_view name = "StartupEntry";
  static constexpr auto fields = std::make_tuple(
      field("id", &E::id), field("name", &E::name), field("publisher", &E::publisher),
      field("command", &E::command), field("source", &E::source),
      field("sourceDetail", &E::source_detail), field("enabled", &E::enabled),
      field("risk", &E::risk), field("icon", &E::icon), field("note", &E::note));
};
