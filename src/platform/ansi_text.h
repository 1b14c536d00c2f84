#pragma once
// Text in the system's ANSI code page, as older Windows formats store it (the byte
// strings of a shortcut): Windows decodes with the code page the system is set to, the
// Linux stand-in with Windows-1252, the code page of the Western European systems.
#include <string>
#include <string_view>

namespace corvantix::platform {

// UTF-8 text of `bytes`; what the code page cannot decode is replaced, never dropped
// silently into wrong letters.
std::string ansi_to_utf8(std::string_view bytes);

}  // namespace corvantix::platform
