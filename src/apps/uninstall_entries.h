#pragma once
// The installed programs, read afresh from the Uninstall keys on every call: system
// components, operating-system updates and hotfixes left out, and entries without any
// uninstall command; each with its category and, where the installer type allows, a
// derived quiet command; sorted by name and de-duplicated.
#include <span>
#include <string_view>
#include <vector>

#include "apps/installed_app.h"
#include "platform/registry.h"

namespace corvantix::apps {

struct UninstallRoot {
  std::string_view source;  // becomes InstalledApp::source
  platform::RegistryHive hive;
  std::string_view subkey;
};

// Read in this order. The process is 64-bit: the first row sees the 64-bit view and the
// 32-bit programs are reached through the explicit WOW6432Node path.
inline constexpr UninstallRoot kUninstallRoots[] = {
    {"HKLM", platform::RegistryHive::local_machine,
     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {"HKLM-WOW64", platform::RegistryHive::local_machine,
     "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {"HKCU", platform::RegistryHive::current_user,
     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
};

// Never fails: roots, subkeys and values that cannot be read are skipped. `roots` are
// the table above except in tests.
std::vector<InstalledApp> list_uninstall_entries(
    const platform::Registry& registry, std::span<const UninstallRoot> roots = kUninstallRoots);

// The stable sort by full Unicode lower-case name (larger known sizes first among equal
// names) and the removal of neighbours with the same name, ignoring ASCII case, and the
// same publisher.
void sort_and_deduplicate(std::vector<InstalledApp>& apps);

}  // namespace corvantix::apps
