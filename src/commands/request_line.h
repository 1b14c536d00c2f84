#pragma once
// The envelope of one call as the page and the command driver send it:
//   {"id":7,"cmd":"list_modules","args":{...}}   ("args" may be left out or null)
// The envelope's own keys are judged here; the arguments go on with any repeated key
// still in them, so the command's declarations judge those and the caller gets the
// command's answer under its id.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "wire/raw_value.h"

namespace corvantix::commands {

struct RequestLine {
  std::uint64_t id = 0;
  std::string cmd;
  wire::RawValue args;  // an empty object when "args" was left out or null
};

// Fails with the JSON reader's or the record decoder's text (with its line and column)
// for a text whose id and command cannot be read.
Result<RequestLine> parse_request_line(std::string_view text);

}  // namespace corvantix::commands
