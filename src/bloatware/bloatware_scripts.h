#pragma once
// The bloatware tools' PowerShell scripts, carried inside the executable (generated at
// build time from src/bloatware/scripts/<name>.ps1 by cmake/embedded_scripts.cmake).
#include <string_view>

namespace corvantix::bloatware {

// The current user's AppX package family names, one a line.
std::string_view appx_listing_script();
// Removes one AppX package for every user; its slots 'FAMILY_NAME' and 'NAME_PREFIX*'
// are filled by appx_removal_script.
std::string_view appx_package_removal_script();

}  // namespace corvantix::bloatware
