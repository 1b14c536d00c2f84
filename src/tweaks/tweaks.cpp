/*
 * Lists the catalogue's tweaks with their current state and applies or reverts one of them. A
 * request enters at set_tweak, which gives change_setting two callbacks: one makes the change
 * through apply_tweak, the other reads the state back. The elevated worker enters at apply_tweak
 * directly, through the registered handler. Nothing is cached, so the registry alone decides what
 * counts as applied.
 */
#include "tweaks/tweaks.h"

#include "elevated/setting_change.h"

namespace corvantix::tweaks {

namespace {

constexpr std::string_view kOk = "ok";
constexpr std::string_view kWriteFailed = "Registry write failed";

std::string key_path(const TweakDef& row) {
  return std::string(row.hive) + "\\" + std::string(row.key);
}

bool apply_classic_context_menu(const RegistryPorts& ports, const TweakDef& row, bool apply) {
  if (!apply) {
    // With no value name the removal is aimed at the key itself, whose mere existence is what
    // switches this tweak on.
    return cleanup::delete_registry_item(ports.removal, ports.reg, key_path(row), std::nullopt).ok;
  }
  // The key with an empty default value; the last argument must reach reg.exe as "".
  auto ran = ports.reg.run({"add", key_path(row), "/f", "/t", "REG_SZ", "/ve", "/d", ""});
  // A reg.exe that could not be run and one that ended with a nonzero code both count as failure.
  return ran && ran->exit_code == 0;
}

bool change(const RegistryPorts& ports, const TweakDef& row, bool apply) {
  if (row.id == kClassicContextMenu) return apply_classic_context_menu(ports, row, apply);
  if (apply) return set_registry_dword(ports, row.hive, row.key, row.value_name, row.tweaked_value);
  // A default of 0 or more is written back like any other number; a negative one such as -1 means
  // the value should not exist and leads to the deletion below.
  if (row.default_value >= 0) {
    return set_registry_dword(ports, row.hive, row.key, row.value_name, row.default_value);
  }
  // Nothing to delete is already the default.
  if (!read_registry_dword(ports.registry, row.hive, row.key, row.value_name)) return true;
  return delete_registry_value_with_backup(ports, row.hive, row.key, row.value_name);
}

}  // namespace

bool tweak_is_applied(const platform::Registry& registry, const TweakDef& row) {
  if (row.id == kClassicContextMenu) {
    const auto hive = hive_of_word(row.hive);
    return hive && registry.open_key(*hive, row.key).ok();
  }
  const auto value = read_registry_dword(registry, row.hive, row.key, row.value_name);
  // A missing or unreadable value counts as not applied. The comparison is by number, so a text
  // "1" matches a tweaked value of 1.
  return value && *value == row.tweaked_value;
}

std::vector<TweakState> list_tweak_states(const platform::Registry& registry) {
  std::vector<TweakState> out;
  for (const TweakDef& row : tweak_catalogue()) {
    out.push_back(TweakState{std::string(row.id), std::string(row.label),
                             std::string(row.description), std::string(row.category),
                             tweak_is_applied(registry, row), std::string(row.impact),
                             row.hive == "HKLM"});
  }
  return out;
}

elevated::ElevatedResult apply_tweak(const RegistryPorts& ports, std::string_view id, bool apply) {
  const TweakDef* row = find_tweak(id);
  if (!row) return {false, "Unknown tweak id '" + std::string(id) + "'"};
  if (!change(ports, *row, apply)) return {false, std::string(kWriteFailed)};
  return {true, std::string(kOk)};
}

TweakResult set_tweak(const RegistryPorts& ports, std::string_view id, bool apply, bool elevated,
                      const elevated::ElevatedTaskRunner& run_elevated) {
  const TweakDef* row = find_tweak(id);
  // An unknown id leaves row null and passes no hive. apply_tweak looks the id up again and
  // reports it, but the read-back callback dereferences row, so it must not be called in that
  // case.
  elevated::SettingChange change = elevated::change_setting(
      row ? std::optional(row->hive) : std::nullopt, elevated, run_elevated,
      elevated::SetTweak{std::string(id), apply}, [&] { return apply_tweak(ports, id, apply); },
      [&] { return tweak_is_applied(ports.registry, *row); });
  return {std::string(id), change.ok, change.state, std::move(change.message)};
}

void register_set_tweak_handler(elevated::TaskHandlers& handlers) {
  handlers.on<elevated::SetTweak>(
      [](const elevated::TaskRunContext& run, const elevated::SetTweak& task) {
        // Built afresh for each task from the run's context; the object must outlive the
        // apply_tweak call, which works through its references.
        const SystemRegistryPorts ports(run.ctx);
        return apply_tweak(ports.get(), task.id, task.apply);
      });
}

}  // namespace corvantix::tweaks
