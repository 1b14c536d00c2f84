#pragma once
// Locale names of Windows language identifiers (LCIDs), as the registry's
// InstallLanguage value holds them ("0409" is en-US).
#include <cstdint>
#include <optional>
#include <string>

namespace corvantix::platform {

// The locale name ("en-US") of an LCID; none when the system knows no name for it.
// Windows asks LCIDToLocaleName; the Linux stand-in knows the languages the program
// has display names for.
std::optional<std::string> locale_name_from_lcid(std::uint32_t lcid);

}  // namespace corvantix::platform
