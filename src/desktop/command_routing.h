#pragma once
// One handler for everything the page sends: framework names ("window:minimize") go to the
// shell's own table, all other names to the application's command handler.
#include "commands/dispatch.h"

namespace corvantix::desktop {

commands::CommandHandler route_page_commands(commands::CommandHandler application,
                                             commands::CommandHandler framework);

}  // namespace corvantix::desktop
