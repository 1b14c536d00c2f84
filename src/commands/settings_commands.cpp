/*
 * Puts the two settings behind commands in two layers. The bodies decode arguments and do the
 * work, and the handlers in the unnamed namespace give them the signature of the table and supply
 * the process-wide path list. Setters answer with the JSON text null, getters with the encoded
 * current value.
 */
#include "commands/settings_commands.h"

#include "settings/powershell_allowed.h"
#include "wire/record.h"

namespace corvantix::commands {

Result<std::string> set_global_ignore_paths_body(const wire::Arguments& args,
                                                 settings::GlobalIgnorePaths& paths) {
  // An argument that does not decode returns here, before replace, so the list in use stays as it
  // was.
  auto given = wire::arg_text_list("set_global_ignore_paths", "paths", args);
  if (!given) return std::move(given).take_error();
  // Normalised before the lock is taken, so scans wait only for the swap.
  paths.replace(settings::normalize_ignore_paths(*given));
  return std::string("null");
}

Result<std::string> get_global_ignore_paths_body(const settings::GlobalIgnorePaths& paths) {
  return wire::encode(paths.display_entries());
}

// Takes no settings object, unlike the path bodies: a direct call changes the same switch that
// get_powershell_allowed_body reads, so a test that flips it has to put it back.
Result<std::string> set_powershell_allowed_body(const wire::Arguments& args) {
  auto allowed = wire::arg_bool("set_powershell_allowed", "allowed", args);
  if (!allowed) return std::move(allowed).take_error();
  settings::set_powershell_allowed(*allowed);
  return std::string("null");
}

Result<std::string> get_powershell_allowed_body() {
  return wire::encode(settings::powershell_allowed());
}

namespace {

// Has the same name as the command, and calls the body with the one list that the getter below
// reads too, so a set is visible to the next get.
Result<std::string> set_global_ignore_paths(CommandEnv&, const wire::Arguments& args) {
  return set_global_ignore_paths_body(args, settings::global_ignore_paths());
}

Result<std::string> get_global_ignore_paths(CommandEnv&, const wire::Arguments&) {
  return get_global_ignore_paths_body(settings::global_ignore_paths());
}

Result<std::string> set_powershell_allowed(CommandEnv&, const wire::Arguments& args) {
  return set_powershell_allowed_body(args);
}

Result<std::string> get_powershell_allowed(CommandEnv&, const wire::Arguments&) {
  return get_powershell_allowed_body();
}

}  // namespace

std::vector<CommandSpec> settings_commands() {
  return {
      {"set_global_ignore_paths", Mode::synchronous, set_global_ignore_paths},
      {"get_global_ignore_paths", Mode::synchronous, get_global_ignore_paths},
      {"set_powershell_allowed", Mode::synchronous, set_powershell_allowed},
      {"get_powershell_allowed", Mode::synchronous, get_powershell_allowed},
  };
}

}  // namespace corvantix::commands
