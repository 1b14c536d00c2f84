#pragma once
// An embedded script with its slots filled: each slot text (such as 'DESCRIPTION') is
// replaced, at its first place after the previous slot's, by its value, which the caller
// has made a literal (powershell_single_quoted) or a plain word. Searching on from the
// previous slot keeps a value that happens to hold a later slot's text out of reach.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace corvantix {

std::string fill_script_slots(
    std::string_view script,
    std::initializer_list<std::pair<std::string_view, std::string_view>> slots);

}  // namespace corvantix
