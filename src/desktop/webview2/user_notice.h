#pragma once
// Telling the user why the window does not open when nobody reads standard error.
#include <string_view>

namespace corvantix::desktop::webview2 {

// True when the process writes standard error somewhere: a console, a file or a pipe.
// A GUI program started from Explorer or the Start menu has none of them.
bool standard_error_is_seen();

// A message box with `text`, but only where standard error is not seen (the line there
// is the report then); returns whether it showed one.
bool tell_user_unless_console(std::string_view text);

}  // namespace corvantix::desktop::webview2
