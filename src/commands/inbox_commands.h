#pragma once
// The two commands of the notification inbox and toasts. Both synchronous.
#include <string>
#include <vector>

#include "commands/command.h"
#include "core/result.h"
#include "platform/context.h"
#include "platform/process_lock.h"
#include "platform/toast.h"
#include "wire/args.h"

namespace corvantix::commands {

// consume_notification_inbox, show_os_toast.
std::vector<CommandSpec> inbox_commands();

// The bodies' work with the ports passed in (the rows use the system's), so tests can
// call them with fakes.
Result<std::string> consume_notification_inbox_body(const platform::Context& ctx,
                                                    const platform::ProcessLocks& locks);
// An empty `body` shows the title on both lines; a toast that fails still answers null.
Result<std::string> show_os_toast_body(const wire::Arguments& args, const platform::Toasts& toasts);

}  // namespace corvantix::commands
