#pragma once
// A line protocol over the real dispatcher, so tests (and people) can call commands
// without a window. Input, one JSON object per line:
//   {"id": 7, "cmd": "is_elevated", "args": {}}          ("args" may be left out)
// Output, one line per reply and per event, in the order the page would get them:
//   {"id":7,"ok":false}   {"id":7,"err":"text"}   {"event":"scan://progress","payload":{...}}
// A line that is not such a request is answered {"id":null,"err":"<why>"}; blank lines
// are skipped.
#include <functional>
#include <istream>
#include <ostream>

#include "commands/command_table.h"
#include "platform/context.h"

namespace corvantix::commands {

// Runs every request of `in` through a dispatcher over `table`, with its own runtime,
// `AppState` and outbound queue, and returns once the input has ended and every reply
// has been written. A command's request to end the application is handed to `on_exit`
// once the replies of every call made until then are written (none: it is taken and
// nothing happens).
void run_driver(std::istream& in, std::ostream& out, const CommandTable& table,
                platform::Context& ctx, std::function<void(int code)> on_exit = {});

}  // namespace corvantix::commands
