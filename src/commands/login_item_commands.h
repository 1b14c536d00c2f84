#pragma once
// The rows of broken login items, registry backups and context-menu entries.
#include <vector>

#include "commands/command.h"
#include "platform/registry_provider.h"
#include "tweaks/registry_dword.h"

namespace corvantix::commands {

std::vector<CommandSpec> login_item_commands();

// The bodies over given ports (tests hand in their own registry, reg tool and provider).
Result<std::string> broken_login_items_list_with(CommandEnv& env, const wire::Arguments& args,
                                                 const tweaks::RegistryPorts& ports);
Result<std::string> broken_login_items_remove_with(CommandEnv& env, const wire::Arguments& args,
                                                   const tweaks::RegistryPorts& ports);
Result<std::string> restore_registry_backup_with(CommandEnv& env, const wire::Arguments& args,
                                                 const tweaks::RegistryPorts& ports);
Result<std::string> list_context_menu_entries_with(CommandEnv& env, const wire::Arguments& args,
                                                   const platform::Registry& registry);
// Writes the audit line "ctxmenu-disable" or "ctxmenu-enable" for every call.
Result<std::string> set_context_menu_disabled_with(CommandEnv& env, const wire::Arguments& args,
                                                   const platform::RegistryProvider& provider,
                                                   const platform::ProcessLocks& locks);

}  // namespace corvantix::commands
