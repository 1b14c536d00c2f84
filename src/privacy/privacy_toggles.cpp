/*
 * Reads and changes registry-backed toggles by looking up a catalogue row and comparing or writing
 * its DWORD value. A change starts with an id and a direction, and ends in one apply function,
 * whether it runs in this process or in the worker's task handler. No state is cached here, so
 * each answer comes from the registry.
 */
#include "privacy/privacy_toggles.h"

#include "elevated/setting_change.h"

namespace corvantix::privacy {

namespace {

bool change(const tweaks::RegistryPorts& ports, const PrivacyToggleDef& row, bool harden) {
  if (harden) {
    return tweaks::set_registry_dword(ports, row.hive, row.key, row.value_name, row.hardened_value);
  }
  // Zero is a real value to write back: a default of 0 or 1 is stored, while -1 falls through to
  // the delete.
  if (row.default_value >= 0) {
    return tweaks::set_registry_dword(ports, row.hive, row.key, row.value_name, row.default_value);
  }
  return tweaks::delete_registry_value_with_backup(ports, row.hive, row.key, row.value_name);
}

}  // namespace

bool toggle_is_hardened(const platform::Registry& registry, const PrivacyToggleDef& row) {
  const auto value = tweaks::read_registry_dword(registry, row.hive, row.key, row.value_name);
  // A row with hardened 0 and default -1 gives false here, so a relax that deleted the value reads
  // back as relaxed.
  if (!value) return row.hardened_value < 0 && row.default_value < 0;
  // The match is exact: with hardened 0, a stored 1 or 2 both count as not hardened.
  return *value == row.hardened_value;
}

std::vector<PrivacyToggleState> read_privacy_toggle_states(const platform::Registry& registry) {
  std::vector<PrivacyToggleState> out;
  for (const PrivacyToggleDef& row : privacy_catalogue()) {
    out.push_back(PrivacyToggleState{std::string(row.id), std::string(row.label),
                                     std::string(row.description), std::string(row.category),
                                     toggle_is_hardened(registry, row), false,
                                     std::string(row.impact)});
  }
  return out;
}

elevated::ElevatedResult apply_privacy_toggle(const tweaks::RegistryPorts& ports,
                                              std::string_view id, bool harden) {
  const PrivacyToggleDef* row = find_privacy_toggle(id);
  // The task carries only the id and the direction, so the row is looked up again in whichever
  // process runs this.
  if (!row) return {false, "Unknown privacy id '" + std::string(id) + "'"};
  if (!change(ports, *row, harden)) return {false, "Registry write failed"};
  return {true, "ok"};
}

PrivacyToggleResult set_privacy_toggle(const tweaks::RegistryPorts& ports, std::string_view id,
                                       bool harden, bool elevated,
                                       const elevated::ElevatedTaskRunner& run_elevated) {
  const PrivacyToggleDef* row = find_privacy_toggle(id);
  // An unknown id has no hive to choose a route by, so nullopt is passed instead.
  elevated::SettingChange change = elevated::change_setting(
      row ? std::optional(row->hive) : std::nullopt, elevated, run_elevated,
      elevated::SetPrivacyToggle{std::string(id), harden},
      [&] { return apply_privacy_toggle(ports, id, harden); },
      [&] { return toggle_is_hardened(ports.registry, *row); });
  return {std::string(id), change.ok, change.state, std::move(change.message)};
}

void register_set_privacy_toggle_handler(elevated::TaskHandlers& handlers) {
  handlers.on<elevated::SetPrivacyToggle>(
      [](const elevated::TaskRunContext& run, const elevated::SetPrivacyToggle& task) {
        // Built from each task's own run context, and kept alive until the apply returns.
        const tweaks::SystemRegistryPorts ports(run.ctx);
        return apply_privacy_toggle(ports.get(), task.id, task.harden);
      });
}

}  // namespace corvantix::privacy
