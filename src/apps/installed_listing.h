#pragma once
// The installed-programs listing: the Uninstall entries with their last use (launch
// history, Prefetch, the main executable's file times), and the install date and size
// the registry lacks taken from the file system.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/installed_app.h"
#include "apps/launch_history.h"
#include "apps/uninstall_entries.h"
#include "platform/context.h"
#include "platform/registry.h"

namespace corvantix::apps {

// The size walk of one program stops after this many regular files.
inline constexpr std::uint64_t kSizeWalkFileCap = 200'000;

// Where the listing reads; the defaults are the system's, tests point them elsewhere.
struct ListingSources {
  std::span<const UninstallRoot> uninstall_roots = kUninstallRoots;
  std::string_view userassist_root = kUserAssistKey;
  std::uint64_t size_walk_cap = kSizeWalkFileCap;
};

std::vector<InstalledApp> list_installed_apps(const platform::Context& ctx,
                                              const platform::Registry& registry,
                                              const ListingSources& sources = {});

// Upper-case executable file name to the newest last-write time (Unix seconds) of its
// files "<NAME>-<8 hex digits>.pf" in SystemRoot\Prefetch. Only names and the listing's
// times are used; no file is opened.
std::map<std::string, std::int64_t> read_prefetch_last_run(const platform::Context& ctx);

// False for a blank path, a drive root and the bare system folders (C:\Users,
// C:\Windows, C:\Program Files, ...), whose size says nothing about one program.
bool is_sizeable_app_folder(std::string_view path);

// Bytes of the regular files below `folder`, links never followed, at most `cap` files,
// the sum saturating.
std::uint64_t folder_size(const platform::Context& ctx, const std::string& folder,
                          std::uint64_t cap);

// Unix seconds as the UTC date "YYYYMMDD"; empty when they make no valid date.
std::string format_install_date(std::int64_t unix_seconds);

}  // namespace corvantix::apps
