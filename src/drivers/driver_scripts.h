#pragma once
// The drivers' PowerShell scripts, carried inside the executable (generated at build
// time from src/drivers/scripts/<name>.ps1 by cmake/embedded_scripts.cmake).
#include <string_view>

namespace corvantix::drivers {

// Prints the driver store as JSON (one object, or an array; "[]" when empty).
std::string_view driver_store_script();
// Prints the driver updates Windows Update offers as JSON ("[]" when none); a failure
// writes "WUA_ERROR:<message>" on standard error and exits with 1.
std::string_view windows_update_drivers_script();
// Prints the signed drivers older than two years as JSON ("[]" when none or on failure).
std::string_view stale_drivers_script();

}  // namespace corvantix::drivers
