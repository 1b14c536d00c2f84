#pragma once
// The app id: the key under which running processes are grouped, leased and excluded.
#include <string>
#include <string_view>

namespace corvantix::performance {

// "/" becomes "\", a leading "\\?\" and then "\??\" are dropped, and the text is
// lower-cased with the full Unicode mapping.
std::string normalize_app_id(std::string_view path);

// The name a new lease shows: the last component without its last extension; a name
// whose only dot leads it, and "..", stay whole; the whole id when it has no component.
std::string lease_display_name(std::string_view app_id);

}  // namespace corvantix::performance
