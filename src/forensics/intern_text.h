#pragma once
// Texts that must live as long as the process (the artifact ids and record kinds of
// records that come back from the elevated worker), each stored once.
#include <string_view>

namespace corvantix::forensics {

// A copy of `text` that lives until the process ends; equal texts share one copy.
std::string_view intern_text(std::string_view text);

}  // namespace corvantix::forensics
