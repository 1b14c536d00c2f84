#pragma once
// Values that must stand inside a PowerShell script as text. Prefer handing a value to a
// script in an environment variable; where the script text itself has to carry it, quote
// it with these.
//
// PowerShell ends a single-quoted literal at any of five characters: the apostrophe
// U+0027 and the typographic quotes U+2018, U+2019, U+201A and U+201B. Inside the literal
// each of them stands for itself when it is doubled, so every one of the five is doubled;
// doubling only the apostrophe would let a name such as O’Brien end the literal early and
// run the rest as code.
#include <string>
#include <string_view>

namespace corvantix {

// The text between the quotes: each of the five quote characters doubled. Bytes that are
// not valid UTF-8 become U+FFFD first, so the result is always valid UTF-8.
std::string powershell_single_quoted_content(std::string_view text);

// The whole literal: an apostrophe, the content above, an apostrophe.
std::string powershell_single_quoted(std::string_view text);

}  // namespace corvantix
