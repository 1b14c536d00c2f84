#pragma once
// Values of the registry port read the way installers and the shell write them.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry.h"

namespace corvantix::apps {

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ: the UTF-16 data decoded (invalid code units
// as U+FFFD), trailing NULs dropped, the NULs between the texts of a list as line feeds,
// environment references left as written. Any other type: none.
std::optional<std::string> registry_text(const platform::RegistryValue& value);

// REG_DWORD and REG_DWORD_BIG_ENDIAN with exactly 4 bytes; anything else: none.
std::optional<std::uint32_t> registry_number(const platform::RegistryValue& value);

}  // namespace corvantix::apps
