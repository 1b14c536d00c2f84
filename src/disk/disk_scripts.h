#pragma once
// The disk tools' PowerShell scripts, carried inside the executable (generated at build
// time from src/disk/scripts/<name>.ps1 by cmake/embedded_scripts.cmake).
#include <string_view>

namespace corvantix::disk {

// Prints the user profiles as JSON (one object, an array, or nothing when none).
std::string_view profile_listing_script();
// Deletes the profile whose local path is CORVANTIX_PROFILE_PATH, or throws why not.
std::string_view profile_removal_script();

// Compacts one virtual disk; its slot 'DISK_PATH' is filled by optimize_vhd_command.
std::string_view optimize_vhd_script();
// Removes the installed capabilities of one language; its slot 'LOCALE_CODE' is filled
// by language_removal_script.
std::string_view language_capability_removal_script();

}  // namespace corvantix::disk
