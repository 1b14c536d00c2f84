#pragma once
// The one reading of registry string values that every reader shares: UTF-16LE with an
// odd trailing byte dropped, unpaired surrogates as U+FFFD, trailing NULs removed and
// the NULs between the strings of a list turned into line feeds. An expandable string
// keeps its %VARIABLES% as written.
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace corvantix::platform {

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ.
constexpr bool is_registry_text_type(std::uint32_t type) {
  return type == reg_type::sz || type == reg_type::expand_sz || type == reg_type::multi_sz;
}

// The bytes of a string value as text; `multi` turns inner NULs into line feeds.
std::string decode_registry_text(std::string_view data, bool multi);

// The text of a string value; none for every other type.
std::optional<std::string> registry_value_text(const RegistryValue& value);

}  // namespace corvantix::platform
