/*
 * Adapts the module catalogue to the wire: a body decodes its arguments, calls one catalogue
 * function and turns the result into JSON text. Listing, refreshing and saving are all handed the
 * same manifest list from env.state, while opening the folder needs only the context. None of them
 * starts a job, so the work is done when the body returns.
 */
#include "commands/module_commands.h"

#include <utility>

#include "commands/app_state.h"
#include "modules/catalogue.h"
#include "modules/user_modules.h"
#include "settings/powershell_allowed.h"
#include "wire/writer.h"

namespace corvantix::commands {

namespace {

Result<std::string> list_modules_command(CommandEnv& env, const wire::Arguments&) {
  return serialize_manifest_list(list_modules(env.state.manifests, env.ctx, catalogue_host()));
}

Result<std::string> refresh_modules_command(CommandEnv& env, const wire::Arguments&) {
  return serialize_manifest_list(refresh_modules(env.state.manifests, env.ctx, catalogue_host()));
}

Result<std::string> save_user_module_command(CommandEnv& env, const wire::Arguments& args) {
  Result<std::string> text = wire::arg_text("save_user_module", "manifestJson", args);
  if (!text) return std::move(text).take_error();
  // The manifest is passed on as the text that arrived, and the PowerShell setting is asked for at
  // each save, not kept here.
  Result<std::string> path = save_user_module(env.state.manifests, env.ctx, catalogue_host(), *text,
                                              settings::powershell_allowed());
  if (!path) return std::move(path).take_error();
  // Windows paths hold backslashes, which JSON must escape, so the bare path would not be a valid
  // answer.
  return wire::quote(*path);
}

Result<std::string> open_modules_folder_command(CommandEnv& env, const wire::Arguments&) {
  Result<std::string> folder = open_modules_folder(env.ctx);
  if (!folder) return std::move(folder).take_error();
  return wire::quote(*folder);
}

}  // namespace

std::vector<CommandSpec> module_commands() {
  return {
      {"list_modules", Mode::synchronous, list_modules_command},
      {"refresh_modules", Mode::synchronous, refresh_modules_command},
      {"save_user_module", Mode::synchronous, save_user_module_command},
      {"open_modules_folder", Mode::synchronous, open_modules_folder_command},
  };
}

}  // namespace corvantix::commands
