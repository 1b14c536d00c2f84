#pragma once
// The shell's launch history (UserAssist, in the current user's hive): per started
// program or shortcut a binary value whose name is the ROT13 of a path or of an
// application id, holding the last run time.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/registry.h"

namespace corvantix::apps {

inline constexpr std::string_view kUserAssistKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist";

// Unix seconds of the last run, by path key and by lower-case executable file name.
struct LaunchHistory {
  std::map<std::string, std::int64_t> by_path;
  std::map<std::string, std::int64_t> by_exe_name;
};

// Normalised application ids with their last run time, longest key first.
using AppIdHistory = std::vector<std::pair<std::string, std::int64_t>>;

// Both read below HKCU at `root` (kUserAssistKey except in tests); an unreadable root
// gives empty results.
LaunchHistory read_userassist_history(const platform::Registry& registry,
                                      const platform::Environment& env,
                                      std::string_view root = kUserAssistKey);
AppIdHistory read_userassist_app_ids(const platform::Registry& registry,
                                     std::string_view root = kUserAssistKey);

// The time of the first (longest) key that the ASCII lower-cased display name contains,
// directly or through the alias texts of a few well-known packaged apps.
std::optional<std::int64_t> match_app_id_history(std::string_view display_name,
                                                 const AppIdHistory& app_ids);

// ASCII letters rotated by 13 within their case; everything else unchanged.
std::string decode_rot13(std::string_view text);

// A leading known-folder GUID ("{905E63B6-...}\Tool\tool.exe") replaced by the folder
// its environment variable names; any other name unchanged.
std::string expand_known_folder_prefix(std::string_view name, const platform::Environment& env);

}  // namespace corvantix::apps
