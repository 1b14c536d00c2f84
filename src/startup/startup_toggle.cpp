/*
 * Turns one startup entry on or off by its id, whose prefix picks the way: a Run value is renamed,
 * a shortcut moved to a sub-folder, a task switched by a script, a service's start type changed
 * with sc.exe. The public entry point runs the toggle and then writes the outcome to the audit
 * log. In this process the toggle loads the state file, changes the system, updates the records
 * needed to undo the change and saves the file. A service request without elevation goes to the
 * elevated worker instead, which does its own loading and saving.
 */
#include "startup/startup_toggle.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "cleanup/audit_log.h"
#include "core/text.h"
#include "core/winpath.h"
#include "elevated/task_validation.h"
#include "startup/startup_entries.h"
#include "startup/startup_ports.h"
#include "startup/startup_scripts.h"

namespace corvantix::startup {

namespace {

using platform::RegistryValue;

Result<std::string> fail(std::string message) { return make_error(std::move(message)); }

std::string not_a_startup_entry(const std::string& id) { return "not a startup entry: " + id; }

// How the system's text of error 5 ends, on Windows and in the stand-in.
constexpr std::string_view kAccessDeniedSuffix = " (os error 5)";

// ---- Run values ----

const RunKeySource* listed_run_key(std::string_view hive, std::string_view sub_key) {
  // The hive must match exactly, the key path in any letter case. The pointer refers to the
  // constant table and stays valid.
  for (const RunKeySource& source : kRunKeySources) {
    if (source.hive == hive && eq_ignore_ascii_case(source.sub_key, sub_key)) return &source;
  }
  return nullptr;
}

std::optional<RegistryValue> text_value(const RunKey& key, std::string_view name) {
  auto found = key.value(name);
  if (!found || !*found || !run_value_text(**found)) return std::nullopt;
  return std::move(**found);
}

// The value a registry record restores: its text with the value's own type.
RegistryValue value_from_record(const std::string& name, const RegistryRecord& record) {
  // A record without a type is restored as REG_SZ.
  const std::uint32_t type = record.value_type.value_or(platform::reg_type::sz);
  if (type == platform::reg_type::multi_sz) {
    // run_value_text joined the list's texts with line feeds when the record was made; splitting
    // there rebuilds the list.
    return platform::registry_multi_text_value(name, split_collect(record.command, '\n'));
  }
  return platform::registry_text_value(name, record.command, type);
}

Result<std::string> toggle_run_value(const StartupEnv& env, const std::string& id, bool enabled,
                                     StateFile& state) {
  // Drops "reg::". The rest is hive, key path and value name, split at the first two "::", so the
  // name may itself contain "::".
  const std::string_view rest = std::string_view(id).substr(5);
  const auto first = rest.find("::");
  const auto second = first == std::string_view::npos ? first : rest.find("::", first + 2);
  if (second == std::string_view::npos) return fail("malformed registry id: " + id);
  const std::string hive(rest.substr(0, first));
  const std::string name(rest.substr(second + 2));
  // Only the Run keys that the listing reads: an id naming any other key is not an entry.
  const RunKeySource* source = listed_run_key(hive, rest.substr(first + 2, second - first - 2));
  if (source == nullptr) return fail(not_a_startup_entry(id));
  // The key as the listing spells it, and the id the listing gives the value: a record
  // kept under another spelling of the key would outlive a re-enable through the listed
  // id.
  const std::string sub_key(source->sub_key);
  const std::string listed_id = "reg::" + hive + "::" + sub_key + "::" + name;
  auto key = open_run_key(env.registry, hive, sub_key);
  const std::string cannot_open =
      "Cannot open " + hive + "\\" + sub_key + " for write (UAC needed?)";
  if (!key) return fail(cannot_open);
  // The key opens for reading whatever the rights; a write it refuses (an HKLM key
  // without administrator rights) is the same refusal, given before anything changed.
  auto write_failure = [&](const Status& s) {
    return fail(s.error().ends_with(kAccessDeniedSuffix) ? cannot_open : s.error());
  };
  const std::string where = hive + "\\" + sub_key + "\\" + name;
  const std::string prefixed = std::string(kDisabledPrefix) + name;

  if (!enabled) {
    // This must come before the prefixed copy is deleted: for a value already disabled that copy
    // is the only one, and disabling again stops here with an error.
    auto value = text_value(*key, name);
    if (!value) return fail("Value " + name + " not found");
    const std::string command = run_value_text(*value).value_or("");
    (void)key->delete_value(prefixed);
    // The copy keeps the value's own type and bytes: REG_EXPAND_SZ stays expandable and a
    // REG_MULTI_SZ stays a list.
    RegistryValue copy = *value;
    copy.name = prefixed;
    // The copy is written before the original is deleted, so a refused write leaves the value
    // under its own name.
    if (Status s = key->set_value(copy); !s) return write_failure(s);
    if (Status s = key->delete_value(name); !s) return fail(s.error());
    // The record repeats the text and type, so the value can be restored even if the prefixed copy
    // is later removed.
    state.disabled.insert_or_assign(
        listed_id, RegistryRecord{hive, "", sub_key, name, prefixed, command, value->type});
    return "Disabled " + where;
  }

  // The prefixed copy is preferred to the record because it holds the value's exact bytes.
  if (auto disabled = text_value(*key, prefixed)) {
    RegistryValue restored = std::move(*disabled);
    restored.name = name;
    if (Status s = key->set_value(restored); !s) return write_failure(s);
    if (Status s = key->delete_value(prefixed); !s) return fail(s.error());
    state.disabled.erase(listed_id);
    // The caller's id may spell the key in other letter case; a record under that spelling goes
    // too.
    state.disabled.erase(id);
    return "Re-enabled " + where;
  }
  auto it = state.disabled.find(listed_id);
  if (it == state.disabled.end()) it = state.disabled.find(id);
  if (it != state.disabled.end()) {
    if (const auto* record = std::get_if<RegistryRecord>(&it->second)) {
      if (Status s = key->set_value(value_from_record(name, *record)); !s) {
        return write_failure(s);
      }
      state.disabled.erase(it);
      return "Re-enabled " + where + " (from state)";
    }
  }
  // With neither a copy nor a record there is nothing to restore, which counts as success.
  return where + " already enabled";
}

// ---- Startup-folder files ----

std::string stamped_name(const platform::Context& ctx, std::string_view name) {
  // Puts the local time as 14 digits, year to second, before the extension: "App.lnk" becomes
  // "App.", the digits and ".lnk". The last dot starts the extension unless it is the first
  // character.
  const auto dot = name.rfind('.');
  const bool has_ext = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_ext ? name.substr(0, dot) : name;
  const std::string_view ext = has_ext ? name.substr(dot + 1) : std::string_view();
  const platform::LocalTime t = ctx.clock->to_local(ctx.clock->now());
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return std::string(stem) + "." + stamp + "." + std::string(ext);
}

bool in_startup_folder(const platform::Context& ctx, const std::string& folder,
                       std::string_view name) {
  // "." and ".." name folders, "/" is also a path separator on Windows, and ":" leads to a file's
  // named stream, so none of them can be a file directly in the folder.
  if (name == "." || name == ".." || name.find_first_of("/:") != std::string_view::npos) {
    return false;
  }
  for (const StartupFolder& startup : startup_folders(ctx)) {
    if (winpath::same_path(startup.path, folder)) return true;
  }
  return false;
}

Result<std::string> toggle_shortcut(const platform::Context& ctx, const std::string& id,
                                    bool enabled, StateFile& state) {
  // Drops "file::". The id holds the shortcut's enabled place, also when it lies in the disabled
  // folder now.
  const std::string path = id.substr(6);
  const std::string folder = winpath::parent(path);
  if (folder.empty()) return fail("shortcut has no parent");
  const std::string name = winpath::file_name(path);
  if (name.empty()) return fail("shortcut has no filename");
  // Only files directly inside a Startup folder: an id naming any other file is not an
  // entry, so no other file can be moved.
  if (!in_startup_folder(ctx, folder, name)) return fail(not_a_startup_entry(id));
  const std::string disabled_dir = winpath::join(folder, kDisabledFolder);
  const std::string moved = winpath::join(disabled_dir, name);

  // A folder is no entry (the listing passes folders over): moved into the disabled
  // folder as a whole, it would vanish from every listing.
  auto is_folder = [&ctx](const std::string& p) {
    auto info = ctx.fs->lstat(p);
    return info && info->is_dir;
  };

  if (!enabled) {
    // Tested before the folder check and reported as success: a shortcut that is not in its
    // enabled place has nothing left to move.
    if (!ctx.fs->exists(path)) return path + " already disabled";
    if (is_folder(path)) return fail(not_a_startup_entry(id));
    if (Status s = ctx.fs->create_directories(disabled_dir); !s) return fail(s.error());
    // A file disabled earlier under the same name is not overwritten; the newcomer gets a time
    // stamp in its name.
    const std::string target =
        ctx.fs->exists(moved) ? winpath::join(disabled_dir, stamped_name(ctx, name)) : moved;
    if (Status s = ctx.fs->rename(path, target); !s) return fail(s.error());
    state.disabled.insert_or_assign(id, ShortcutRecord{path, target, name});
    return "Disabled " + path;
  }
  // Re-enabling goes by the files, not the record, so a shortcut can come back even when its
  // record is lost.
  if (!ctx.fs->exists(moved)) return path + " already enabled";
  if (is_folder(moved)) return fail(not_a_startup_entry(id));
  if (ctx.fs->exists(path)) return fail("Cannot re-enable: " + path + " already exists");
  if (Status s = ctx.fs->rename(moved, path); !s) return fail(s.error());
  state.disabled.erase(id);
  return "Re-enabled " + path;
}

// ---- Scheduled tasks ----

Result<std::string> toggle_task(const platform::Context& ctx, const std::string& id, bool enabled) {
  // Drops "task::". No record is kept for tasks: the listing reads their enabled flag from the
  // system.
  const std::string task_path = id.substr(6);
  const auto last = task_path.rfind('\\');
  if (last == std::string::npos || last + 1 == task_path.size()) {
    return fail("malformed task path: " + task_path);
  }
  // The folder keeps its closing backslash: "\Vendor\Foo" gives "\Vendor\" and "Foo", and "\Foo"
  // gives "\" and "Foo".
  const std::string folder = last == 0 ? "\\" : task_path.substr(0, last) + "\\";
  const std::string name = task_path.substr(last + 1);
  // Folder and name reach the script as environment values, never as script text, and
  // the task is picked by equality, so no name can change what the script does.
  const std::string_view script = enabled ? task_enable_script() : task_disable_script();
  const std::string output = trim_unicode(find_powershell(
      ctx, script, {{"CORVANTIX_TASK_PATH", folder}, {"CORVANTIX_TASK_NAME", name}}));
  // find_powershell hands back no exit code, so the printed "OK" is the sign of success; a script
  // that never started gives empty text and fails here.
  if (output.find("OK") == std::string::npos) return fail("PowerShell failed: " + output);
  return (enabled ? "Enabled " : "Disabled ") + task_path;
}

// ---- Services ----

struct StartMode {
  // What a service record stores as the start type to restore; "AutomaticDelayedStart" already
  // includes the delay.
  std::string mode;
  bool delayed = false;
};

// Works on the first line only. "Auto::True" first gives Automatic, then AutomaticDelayedStart;
// "Manual::True" stays Manual. Output without "::", including none at all, is taken as Automatic
// without delay.
StartMode read_start_mode(const platform::Context& ctx, const std::string& name) {
  const std::string output =
      find_powershell(ctx, service_start_mode_script(), {{"CORVANTIX_SERVICE_NAME", name}});
  std::string_view line = std::string_view(output).substr(0, output.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::string trimmed = trim_unicode(line);
  const auto split = trimmed.find("::");
  StartMode found{"Automatic", false};
  if (split != std::string::npos) {
    found.mode = trimmed.substr(0, split);
    if (found.mode == "Auto") found.mode = "Automatic";
    const std::string_view after = std::string_view(trimmed).substr(split + 2);
    found.delayed = after.size() == 4 && eq_ignore_ascii_case(after, "true");
  }
  if (found.mode == "Automatic" && found.delayed) found.mode = "AutomaticDelayedStart";
  return found;
}

// One sc.exe step: done only when sc.exe started and exited with 0.
std::optional<std::string> sc_step_failure(const platform::Context& ctx,
                                           const std::vector<std::string>& args) {
  auto run = run_sc(ctx, args);
  if (!run) return run.error();
  if (run->exit_code != 0) return trim_unicode(run->text);
  return std::nullopt;
}

// sc.exe has its own words, such as "demand" for manual. A delayed start is first set to plain
// "auto" here; the caller adds the delay in a second step. An unknown mode also becomes "auto".
std::string sc_start_value(const std::string& recorded) {
  if (recorded == "Auto" || recorded == "Automatic" || recorded == "AutomaticDelayedStart") {
    return "auto";
  }
  if (recorded == "Boot") return "boot";
  if (recorded == "Manual") return "demand";
  if (recorded == "System") return "system";
  if (recorded == "Disabled") return "disabled";
  return "auto";
}

Result<std::string> service_toggle_in_process(const platform::Context& ctx, const std::string& id,
                                              bool enabled, StateFile& state) {
  const std::string name = id.substr(5);
  if (auto refusal = elevated::validate_elevated_task(elevated::SetServiceEnabled{name, enabled})) {
    return fail(*refusal);
  }
  return set_service_enabled(ctx, name, enabled, state);
}

// On failure the answer gives the opposite of the requested state, meaning the entry is reported
// as unchanged.
StartupToggleResult finished(const std::string& id, bool enabled, Result<std::string> outcome) {
  if (outcome) return {id, true, enabled, std::move(*outcome)};
  return {id, false, !enabled, outcome.error()};
}

}  // namespace

// Shared by the elevated process and the worker. It changes the state in memory only; the caller
// saves it.
Result<std::string> set_service_enabled(const platform::Context& ctx, const std::string& name,
                                        bool enabled, StateFile& state) {
  const std::string id = "svc::" + name;
  if (!enabled) {
    // Read before sc.exe runs, because afterwards the system would answer Manual and the original
    // mode would be lost.
    StartMode found = read_start_mode(ctx, name);
    // Disabling again must not replace the recorded start mode with the manual start
    // that the first disable set.
    auto it = state.disabled.find(id);
    if (it != state.disabled.end()) {
      if (const auto* earlier = std::get_if<ServiceRecord>(&it->second)) {
        found = {earlier->original_start_type, earlier->original_delayed_auto_start};
      }
    }
    auto run = run_sc(ctx, {"config", name, "start=", "demand"});
    if (!run) return fail("sc config failed (UAC required?): " + run.error());
    if (run->exit_code != 0 || run->text.find("SUCCESS") == std::string::npos) {
      return fail("sc config failed (UAC required?): " + trim_unicode(run->text));
    }
    // Recorded only after sc.exe succeeded, so a failed disable adds no record.
    state.disabled.insert_or_assign(id, ServiceRecord{name, found.mode, found.delayed, name});
    return "Set service " + name + " to Manual (was Automatic)";
  }
  auto it = state.disabled.find(id);
  if (it == state.disabled.end()) return fail("No saved state for service " + name);
  const auto* record = std::get_if<ServiceRecord>(&it->second);
  if (!record) return fail("Wrong record type");
  // A copy, because the closing message uses it after the record has been erased.
  const std::string recorded = record->original_start_type;
  if (auto failure = sc_step_failure(ctx, {"config", name, "start=", sc_start_value(recorded)})) {
    return fail("sc config failed: " + *failure);
  }
  if (recorded == "AutomaticDelayedStart") {
    // If this second step fails the record stays, so enabling can be tried again.
    if (auto failure = sc_step_failure(ctx, {"config", name, "start=", "delayed-auto"})) {
      return fail("Restored " + name + " to Automatic but failed to set delayed-auto: " + *failure);
    }
  }
  state.disabled.erase(it);
  return "Restored service " + name + " to " + recorded;
}

StartupToggleResult toggle_startup_entry(const StartupEnv& env, const std::string& id,
                                         bool enabled) {
  // Leaves before the state file is loaded here: the worker writes that file, and saving an older
  // copy afterwards would undo its record.
  if (id.starts_with("svc::") && !env.is_elevated()) {
    const std::string name = id.substr(5);
    const elevated::SetServiceEnabled task{name, enabled};
    // A name the worker would refuse is refused here, before any prompt.
    if (auto refusal = elevated::validate_elevated_task(task))
      return finished(id, enabled, fail(*refusal));
    elevated::ElevatedRunResult run = env.run_elevated({task});
    if (!run.ok())
      return finished(id, enabled, fail(elevated::format_elevated_run_error(*run.error)));
    if (run.results.empty()) return finished(id, enabled, fail("Empty elevated result"));
    const elevated::ElevatedResult& last = run.results.back();
    return finished(id, enabled, last.ok ? Result<std::string>(last.message) : fail(last.message));
  }
  LoadedState loaded = load_startup_state(env.ctx);
  // Saving over a file that cannot be read would lose every record of what was disabled.
  if (loaded.unreadable)
    return finished(id, enabled, fail(unreadable_state_message(*loaded.unreadable)));
  StateFile& state = loaded.state;
  // Stays the answer when no prefix below matches.
  Result<std::string> outcome = fail("unknown id prefix: " + id);
  if (id.starts_with("reg::")) {
    outcome = toggle_run_value(env, id, enabled, state);
  } else if (id.size() > 5 && id.starts_with("file::")) {
    outcome = toggle_shortcut(env.ctx, id, enabled, state);
  } else if (id.size() > 5 && id.starts_with("task::")) {
    outcome = toggle_task(env.ctx, id, enabled);
  } else if (id.starts_with("svc::")) {
    outcome = service_toggle_in_process(env.ctx, id, enabled, state);
  }
  (void)save_startup_state(env.ctx, state);
  return finished(id, enabled, std::move(outcome));
}

StartupToggleResult set_startup_entry_enabled(const StartupEnv& env, const std::string& id,
                                              bool enabled) {
  StartupToggleResult result = toggle_startup_entry(env, id, enabled);
  const bool service = id.starts_with("svc::");
  const std::string_view action = service ? (enabled ? "service-enable" : "service-disable")
                                          : (enabled ? "startup-enable" : "startup-disable");
  // Failures are logged too, with their message; a success is logged without one.
  cleanup::audit_log_append(
      env.ctx, action, id, 0, result.ok,
      result.ok ? std::nullopt : std::optional<std::string_view>(result.message));
  return result;
}

// The worker's side of a service toggle: an unreadable state file stops it before the service is
// touched, since saving would replace the records in it.
elevated::ElevatedResult run_set_service_enabled_task(const platform::Context& ctx,
                                                      const elevated::SetServiceEnabled& task) {
  LoadedState loaded = load_startup_state(ctx);
  if (loaded.unreadable) return {false, unreadable_state_message(*loaded.unreadable)};
  Result<std::string> outcome =
      set_service_enabled(ctx, task.service_name, task.enabled, loaded.state);
  (void)save_startup_state(ctx, loaded.state);
  if (!outcome) return {false, outcome.error()};
  return {true, std::move(*outcome)};
}

// Ties the task that toggle_startup_entry sends through run_elevated to the function that carries
// it out.
void register_set_service_enabled_handler(elevated::TaskHandlers& handlers) {
  handlers.on<elevated::SetServiceEnabled>(
      [](const elevated::TaskRunContext& run, const elevated::SetServiceEnabled& task) {
        return run_set_service_enabled_task(run.ctx, task);
      });
}

}  // namespace corvantix::startup
