/*
 * Hands the stored notifications to the page and shows system toasts. The public bodies take their
 * locks or toast port as parameters, and the thin functions behind the command rows supply the
 * system's own.
 */
#include "commands/inbox_commands.h"

#include "inbox/notification_inbox.h"
#include "inbox/show_toast.h"

namespace corvantix::commands {

Result<std::string> consume_notification_inbox_body(const platform::Context& ctx,
                                                    const platform::ProcessLocks& locks) {
  return wire::encode(inbox::consume_notification_inbox(ctx, locks));
}

Result<std::string> show_os_toast_body(const wire::Arguments& args,
                                       const platform::Toasts& toasts) {
  // Both arguments are read before anything is shown, so a bad `body` produces an error and no
  // toast.
  auto title = wire::arg_text("show_os_toast", "title", args);
  if (!title) return std::move(title).take_error();
  auto body = wire::arg_text("show_os_toast", "body", args);
  if (!body) return std::move(body).take_error();
  inbox::show_toast(toasts, *title, body->empty() ? *title : *body);
  return std::string("null");
}

namespace {

Result<std::string> consume_notification_inbox(CommandEnv& env, const wire::Arguments&) {
  // Calls the overload without a locks parameter instead of going through the public body above.
  return wire::encode(inbox::consume_notification_inbox(env.ctx));
}

Result<std::string> show_os_toast(CommandEnv&, const wire::Arguments& args) {
  return show_os_toast_body(args, inbox::system_toasts());
}

}  // namespace

std::vector<CommandSpec> inbox_commands() {
  return {
      {"consume_notification_inbox", Mode::synchronous, consume_notification_inbox},
      {"show_os_toast", Mode::synchronous, show_os_toast},
  };
}

}  // namespace corvantix::commands
