/*
 * Builds one list of what starts with Windows by appending, in turn, Run values, Startup-folder
 * files, logon tasks and automatic services to a shared vector. A source that cannot be read adds
 * nothing and does not stop the ones after it. An id is a prefix (reg::, file::, task:: or svc::)
 * and the place or name the item has while enabled, so disabling an item leaves its id unchanged.
 * Run values and files show their state by a name prefix or a sub-folder, tasks report their own,
 * and for services the saved state file is consulted.
 */
#include "startup/startup_entries.h"

#include <algorithm>

#include "core/text.h"
#include "core/winpath.h"
#include "startup/startup_ports.h"
#include "startup/startup_scripts.h"
#include "startup/state_file.h"
#include "wire/json.h"

namespace corvantix::startup {

namespace {

using wire::Json;

constexpr std::string_view kStartupRelative = "Microsoft\\Windows\\Start Menu\\Programs\\Startup";
constexpr std::string_view kWindowIcon = "\xF0\x9F\xAA\x9F";        // U+1FA9F
constexpr std::string_view kFolderIcon = "\xF0\x9F\x93\x81";        // U+1F4C1
constexpr std::string_view kClockIcon = "\xE2\x8F\xB0";             // U+23F0
constexpr std::string_view kGearIcon = "\xE2\x9A\x99\xEF\xB8\x8F";  // U+2699 U+FE0F

// Cuts at the last dot, so "a.b.lnk" gives "a.b"; a name whose only dot comes first, like ".lnk",
// is kept whole.
std::string file_stem(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

// Uses the same dot rule as file_stem: ".lnk" counts as having no extension and is refused, while
// "App.LNK" passes.
bool is_startup_file_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  return eq_ignore_ascii_case(ext, "lnk") || eq_ignore_ascii_case(ext, "url");
}

// The id and the shown name leave out the disabled prefix: "CorvantixDisabled__Foo" is listed as
// "Foo", not enabled, with an id ending in "::Foo". The toggle rebuilds the prefixed name from
// that id.
void add_run_values(const platform::Registry& registry, std::vector<StartupEntry>& out) {
  for (const RunKeySource& source : kRunKeySources) {
    auto key = open_run_key(registry, source.hive, source.sub_key);
    if (!key) continue;
    auto values = key->values();
    if (!values) continue;
    for (const platform::RegistryValue& value : *values) {
      auto text = run_value_text(value);
      if (!text) continue;
      const bool disabled = value.name.starts_with(kDisabledPrefix);
      const std::string name = disabled ? value.name.substr(kDisabledPrefix.size()) : value.name;
      StartupEntry e;
      e.id = "reg::" + std::string(source.hive) + "::" + std::string(source.sub_key) + "::" + name;
      e.name = name;
      e.command = std::move(*text);
      e.source = "Registry";
      e.source_detail = source.label;
      e.enabled = !disabled;
      e.risk = source.hive == "HKLM" ? "medium" : "low";
      e.icon = kWindowIcon;
      out.push_back(std::move(e));
    }
  }
}

StartupEntry folder_entry(std::string id, std::string name, std::string command,
                          std::string_view label, bool enabled) {
  StartupEntry e;
  e.id = std::move(id);
  e.name = std::move(name);
  e.command = std::move(command);
  e.source = "Startup Folder";
  e.source_detail = label;
  e.enabled = enabled;
  e.risk = "low";
  e.icon = kFolderIcon;
  return e;
}

void add_folder_files(const platform::Context& ctx, std::vector<StartupEntry>& out) {
  for (const StartupFolder& folder : startup_folders(ctx)) {
    if (auto listed = ctx.fs->list_dir(folder.path)) {
      for (const platform::DirEntry& entry : *listed) {
        if (entry.info.is_dir || !is_startup_file_name(entry.name)) continue;
        const std::string path = winpath::join(folder.path, entry.name);
        out.push_back(
            folder_entry("file::" + path, file_stem(entry.name), path, folder.label, true));
      }
    }
    const std::string disabled_dir = winpath::join(folder.path, kDisabledFolder);
    if (auto listed = ctx.fs->list_dir(disabled_dir)) {
      for (const platform::DirEntry& entry : *listed) {
        // No extension check here, unlike the enabled files above. The id is built from the folder
        // the file returns to, which the toggle expects, while the command shows where it lies
        // now.
        if (entry.info.is_dir) continue;
        out.push_back(folder_entry("file::" + winpath::join(folder.path, entry.name),
                                   file_stem(entry.name), winpath::join(disabled_dir, entry.name),
                                   folder.label, false));
      }
    }
  }
}

// PowerShell prints one object without brackets and several as an array.
std::vector<Json> json_elements(const std::string& output) {
  const std::string trimmed = trim_unicode(output);
  if (trimmed.empty()) return {};
  auto parsed = wire::parse_json(trimmed, wire::RepeatedKeys::keep);
  if (!parsed) return {};
  if (parsed->is_array()) return parsed->get<std::vector<Json>>();
  return {std::move(*parsed)};
}

// A missing member and one of another type, such as null, are treated alike, so callers need only
// one default.
std::optional<std::string> string_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

void add_logon_tasks(const platform::Context& ctx, std::vector<StartupEntry>& out) {
  for (const Json& task : json_elements(find_powershell(ctx, logon_tasks_script()))) {
    if (!task.is_object()) continue;
    auto path = string_member(task, "path");
    // The path is the whole id; without it the task could not be toggled, so it is dropped.
    if (!path || path->empty()) continue;
    StartupEntry e;
    e.id = "task::" + *path;
    e.name = string_member(task, "name").value_or("");
    e.publisher = non_empty(string_member(task, "author"));
    e.command = non_empty(string_member(task, "command"));
    e.source = "Scheduled Task";
    e.source_detail = "Logon Trigger";
    auto enabled = task.find("enabled");
    // Only a boolean false marks the task as disabled; a missing member or one of another type
    // leaves it enabled.
    e.enabled = enabled == task.end() || !enabled->is_boolean() || enabled->get<bool>();
    e.risk = task_risk(*path);
    e.icon = kClockIcon;
    out.push_back(std::move(e));
  }
}

StartupEntry service_entry(std::string name) {
  StartupEntry e;
  e.id = "svc::" + name;
  e.name = std::move(name);
  e.source = "Service";
  e.icon = kGearIcon;
  e.risk = "medium";
  return e;
}

void add_auto_services(const platform::Context& ctx, std::vector<StartupEntry>& out) {
  const std::string output = trim_unicode(find_powershell(ctx, auto_services_script()));
  // This check comes before the state is used: without a readable answer the recorded services
  // further down are not listed either, since nothing tells which are still automatic.
  if (output.empty() || !wire::parse_json(output, wire::RepeatedKeys::keep)) return;
  const StateFile state = load_startup_state(ctx).state;
  std::vector<std::string> listed;
  for (const Json& service : json_elements(output)) {
    if (!service.is_object()) continue;
    auto name = string_member(service, "name");
    if (!name || name->empty()) continue;
    StartupEntry e = service_entry(*name);
    e.command = string_member(service, "path");
    e.source_detail = string_member(service, "startMode").value_or("Automatic");
    e.enabled = !state.disabled.contains(e.id);
    if (string_member(service, "startName") == std::optional<std::string>("LocalSystem")) {
      e.risk = "high";
    }
    e.note = string_member(service, "displayName").value_or(*name);
    listed.push_back(e.id);
    out.push_back(std::move(e));
  }
  // A service this manager set to manual start no longer matches the query; list it from
  // its record so that it can be re-enabled.
  for (const auto& [id, record] : state.disabled) {
    const auto* service = std::get_if<ServiceRecord>(&record);
    // Skips records of other kinds and the bare prefix, whose service name would be empty.
    if (!service || !id.starts_with("svc::") || id.size() == 5) continue;
    // A recorded service that is automatic again was already added from the query; a second entry
    // would carry the same id.
    if (std::find(listed.begin(), listed.end(), id) != listed.end()) continue;
    StartupEntry e = service_entry(id.substr(5));
    e.source_detail = service->original_start_type;
    e.enabled = false;
    e.note = service->display_name;
    out.push_back(std::move(e));
  }
}

}  // namespace

// The toggle checks ids against this same list, so a folder added here also becomes one whose
// files can be moved. An empty variable is skipped like an unset one.
std::vector<StartupFolder> startup_folders(const platform::Context& ctx) {
  std::vector<StartupFolder> out;
  if (auto appdata = ctx.env->get("APPDATA"); appdata && !appdata->empty()) {
    out.push_back({winpath::join(*appdata, kStartupRelative), "User Startup"});
  }
  if (auto program_data = ctx.env->get("ProgramData"); program_data && !program_data->empty()) {
    out.push_back({winpath::join(*program_data, kStartupRelative), "All Users Startup"});
  }
  return out;
}

// The prefixes are tested before the depth: "\Microsoft\Foo" is high although it has two
// backslashes. Otherwise "\Foo" and "\Vendor\Foo" are low, and "\Vendor\App\Foo" with three is
// medium, as is a path without a leading backslash.
std::string_view task_risk(std::string_view task_path) {
  if (task_path.starts_with("\\Microsoft\\") || task_path.starts_with("\\Windows\\")) return "high";
  if (!task_path.starts_with('\\')) return "medium";
  if (std::count(task_path.begin(), task_path.end(), '\\') >= 3) return "medium";
  return "low";
}

std::vector<StartupEntry> enumerate_startup_entries(const platform::Context& ctx,
                                                    const platform::Registry& registry) {
  std::vector<StartupEntry> out;
  add_run_values(registry, out);
  add_folder_files(ctx, out);
  add_logon_tasks(ctx, out);
  add_auto_services(ctx, out);
  return out;
}

}  // namespace corvantix::startup
