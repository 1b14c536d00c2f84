/*
 * Joins two handlers into one that picks its target afresh for each invocation, by the name alone.
 */
#include "desktop/command_routing.h"

#include <utility>

#include "desktop/framework_commands.h"

namespace corvantix::desktop {

commands::CommandHandler route_page_commands(commands::CommandHandler application,
                                             commands::CommandHandler framework) {
  return [application = std::move(application),
          framework = std::move(framework)](commands::CommandInvocation& invocation) {
    const commands::CommandHandler& target =
        is_framework_command(invocation.name) ? framework : application;
    // An empty target gives false, as framework_handler does for a name it does not take.
    return target && target(invocation);
  };
}

}  // namespace corvantix::desktop
