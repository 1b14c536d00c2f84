/*
 * Handles broken login items, registry backups and context menu entries. The bodies ending in
 * `_with` receive their registry access as parameters, and small wrappers build the system's
 * version of it and call them. Such a wrapper owns the ports on its stack and lends them by
 * reference, which works because the bodies join their jobs before returning. Listing, removing
 * and toggling use jobs, while the backup commands run directly on the calling thread.
 */
#include "commands/login_item_commands.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cleanup/audit_log.h"
#include "runtime/runtime.h"
#include "startup/broken_login_items.h"
#include "startup/context_menu.h"
#include "startup/registry_backups.h"
#include "wire/args.h"

namespace corvantix::commands {

namespace {

// Adapts a body with a ports parameter to the signature of a command row. The body is a template
// argument, so each instantiation is a plain function that needs no captured state.
template <auto Body>
Result<std::string> with_login_item_ports(CommandEnv& env, const wire::Arguments& args) {
  const tweaks::SystemRegistryPorts ports(env.ctx);
  return Body(env, args, ports.get());
}

Result<std::string> list_context_menu_entries_system(CommandEnv& env, const wire::Arguments& args) {
  // The registry must stay owned here until the call returns, since the job inside uses it by
  // reference.
  const std::unique_ptr<platform::Registry> registry = platform::make_system_registry();
  return list_context_menu_entries_with(env, args, *registry);
}

Result<std::string> set_context_menu_disabled_system(CommandEnv& env, const wire::Arguments& args) {
  const auto provider = platform::make_system_registry_provider(env.ctx);
  return set_context_menu_disabled_with(env, args, *provider, cleanup::system_process_locks());
}

Result<std::string> list_registry_backups_body(CommandEnv& env, const wire::Arguments&) {
  return wire::encode(startup::list_registry_backup_files(env.ctx));
}

Result<std::string> open_registry_backups_folder_body(CommandEnv& env, const wire::Arguments&) {
  auto folder = startup::open_registry_backups_folder(env.ctx);
  // A folder that cannot be opened is answered as an error; otherwise the reply is the encoded
  // folder value.
  if (!folder) return std::move(folder).take_error();
  return wire::encode(*folder);
}

}  // namespace

Result<std::string> broken_login_items_list_with(CommandEnv& env, const wire::Arguments&,
                                                 const tweaks::RegistryPorts& ports) {
  auto job = env.runtime.spawn_blocking(
      [&ports] { return startup::scan_broken_login_items(ports.removal.ctx, ports.registry); });
  auto outcome = job.join();
  // A crash is an error here, unlike in the removal below, so the page can tell a failed scan from
  // one that found nothing.
  if (!outcome) return make_error("broken-login-items scanner panicked: " + outcome.error());
  return wire::encode(*outcome);
}

Result<std::string> broken_login_items_remove_with(CommandEnv& env, const wire::Arguments& args,
                                                   const tweaks::RegistryPorts& ports) {
  auto ids = wire::arg_text_list("broken_login_items_remove", "ids", args);
  if (!ids) return std::move(ids).take_error();
  // The ids are moved into the job, not copied, because nothing after the join needs them; `ids`
  // must not be read from here on.
  auto job = env.runtime.spawn_blocking(
      [&ports, list = std::move(*ids)] { return startup::remove_broken_login_items(ports, list); });
  auto outcome = job.join();
  return wire::encode(outcome ? std::move(*outcome) : startup::LoginItemRemovalReport{});
}

Result<std::string> restore_registry_backup_with(CommandEnv& env, const wire::Arguments& args,
                                                 const tweaks::RegistryPorts& ports) {
  auto path = wire::arg_text("restore_registry_backup", "path", args);
  if (!path) return std::move(path).take_error();
  // The import runs without a job, so this thread is busy until it ends. A status that tests false
  // carries the error text for the reply.
  if (Status done = startup::import_registry_backup(env.ctx, ports.reg, *path); !done) {
    return make_error(done.error());
  }
  return std::string("null");
}

Result<std::string> list_context_menu_entries_with(CommandEnv& env, const wire::Arguments&,
                                                   const platform::Registry& registry) {
  auto job = env.runtime.spawn_blocking(
      [&registry] { return startup::list_context_menu_entries_body(registry); });
  auto outcome = job.join();
  return wire::encode(outcome ? std::move(*outcome) : std::vector<startup::ContextMenuEntry>{});
}

Result<std::string> set_context_menu_disabled_with(CommandEnv& env, const wire::Arguments& args,
                                                   const platform::RegistryProvider& provider,
                                                   const platform::ProcessLocks& locks) {
  auto id = wire::arg_text("set_context_menu_disabled", "id", args);
  if (!id) return std::move(id).take_error();
  auto disabled = wire::arg_bool("set_context_menu_disabled", "disabled", args);
  if (!disabled) return std::move(disabled).take_error();
  const bool hide = *disabled;
  // The id is copied, since the audit line after the join still needs the original.
  auto job = env.runtime.spawn_blocking([&provider, target = *id, hide] {
    return startup::set_context_menu_disabled_body(provider, target, hide);
  });
  auto outcome = job.join();
  // The result for a crashed job carries the opposite of the requested state: a request to disable
  // has `hide` true and yields false here, as the change is not known to have happened.
  startup::ContextMenuResult result =
      outcome ? std::move(*outcome) : startup::ContextMenuResult{"", false, !hide, "join error"};
  // A view into `result.message`, so `result` must stay unchanged until the audit line is written.
  std::optional<std::string_view> error;
  if (!result.ok) error = result.message;
  // Logs the caller's id and not the one in `result`, which is empty after a crashed job. The
  // action name follows the request, so a failed disable is still logged as "ctxmenu-disable".
  cleanup::audit_log_append(env.ctx, locks, hide ? "ctxmenu-disable" : "ctxmenu-enable", *id, 0,
                            result.ok, error);
  return wire::encode(result);
}

std::vector<CommandSpec> login_item_commands() {
  return {
      {"broken_login_items_list", Mode::background,
       with_login_item_ports<broken_login_items_list_with>},
      {"broken_login_items_remove", Mode::background,
       with_login_item_ports<broken_login_items_remove_with>},
      {"list_registry_backups", Mode::synchronous, list_registry_backups_body},
      {"restore_registry_backup", Mode::synchronous,
       with_login_item_ports<restore_registry_backup_with>},
      {"open_registry_backups_folder", Mode::synchronous, open_registry_backups_folder_body},
      {"list_context_menu_entries", Mode::background, list_context_menu_entries_system},
      {"set_context_menu_disabled", Mode::background, set_context_menu_disabled_system},
  };
}

}  // namespace corvantix::commands
