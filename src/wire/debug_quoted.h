#pragma once
// How a text found in the input is shown inside a message: in double quotes, with the
// characters that would make the message hard to read written as escapes (\" \\ \n \r
// \t \0, and \u{..} in lower-case hex for the other control characters and DEL). Other
// bytes, non-ASCII included, stay as they are.
//
//   debug_quoted("a\"b\x01")  ->  "a\"b\u{1}"   (with the quotes)
#include <string>
#include <string_view>

namespace corvantix::wire {

std::string debug_quoted(std::string_view text);

}  // namespace corvantix::wire
