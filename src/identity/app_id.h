#pragma once
// The application user model identifier that toasts and the Start-menu shortcut carry.
#include <string_view>

namespace corvantix::identity {

inline constexpr std::string_view kAppUserModelId = "com.corvantix.app";

}  // namespace corvantix::identity
