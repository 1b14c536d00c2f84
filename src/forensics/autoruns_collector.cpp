#include "forensics/autoruns_collector.h"

#include <array>
#include <utility>
#include <vector>

#include "core/text.h"
#include "platform/os_error_kind.h"
#include "platform/registry_text.h"

namespace corvantix::forensics {

namespace {

using platform::RegistryHive;

constexpr std::string_view kRecordKind = "autorun-entry";
// Above this the registry knows no value type; a listing that meets one is not trusted.
constexpr std::uint32_t kHighestValueType = platform::reg_type::qword;

constexpr AutorunLocation kLocations[] = {
    {"hkcu-run", RegistryHive::current_user, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
     AutorunKind::run, false},
    {"hkcu-runonce", RegistryHive::current_user,
     "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", AutorunKind::run_once, false},
    {"hkcu-policies-explorer-run", RegistryHive::current_user,
     "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", AutorunKind::run,
     false},
    {"hkcu-load", RegistryHive::current_user,
     "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", AutorunKind::load, false},
    {"hklm-run", RegistryHive::local_machine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
     AutorunKind::run, true},
    {"hklm-runonce", RegistryHive::local_machine,
     "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", AutorunKind::run_once, true},
    {"hklm-winlogon", RegistryHive::local_machine,
     "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", AutorunKind::winlogon, true},
    {"hklm-ifeo", RegistryHive::local_machine,
     "Software\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
     AutorunKind::ifeo, true},
};

constexpr std::string_view kEverywhereMarkers[] = {
    " -enc ",
    " -encodedcommand",
    " /c iex",
    "javascript:",
    "vbscript:",
    " -nop -w hidden",
    " -ep bypass",
    " -executionpolicy bypass",
    "regsvr32 /s /u /i:",
};
constexpr std::string_view kScriptHosts[] = {"regsvr32", "rundll32", "mshta"};
constexpr std::string_view kDroppedFolders[] = {"\\appdata\\local\\temp\\",
                                                "\\appdata\\roaming\\temp\\", "\\users\\public\\",
                                                "\\windows\\temp\\"};

bool contains_any(std::string_view text, std::span<const std::string_view> markers) {
  for (std::string_view marker : markers) {
    if (text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

// The lowercased program's file name without its ".exe" endings.
std::string program_stem(std::string_view lower_program) {
  const std::size_t slash = lower_program.find_last_of("\\/");
  std::string_view name =
      slash == std::string_view::npos ? lower_program : lower_program.substr(slash + 1);
  while (name.ends_with(".exe")) name.remove_suffix(4);
  return std::string(name);
}

// The automatic sign-in password sits in the Winlogon key in clear text; it never
// becomes a record.
bool is_secret_value(AutorunKind kind, std::string_view name) {
  return kind == AutorunKind::winlogon && eq_ignore_ascii_case(name, "DefaultPassword");
}

bool kept_by_kind(AutorunKind kind, std::string_view name) {
  if (kind != AutorunKind::load) return true;
  return eq_ignore_ascii_case(name, "run") || eq_ignore_ascii_case(name, "load");
}

struct Pair {
  std::string name;
  std::string text;
  std::string image;  // ifeo: the program's own key below the location, where the value is
};

// The kept values, or the text of a listing that failed part-way.
Result<std::vector<Pair>> list_pairs(const platform::RegistryKey& key, AutorunKind kind) {
  auto values = key.values_strict();
  if (!values) return std::move(values).take_error();
  std::vector<Pair> pairs;
  for (const platform::RegistryValue& value : *values) {
    if (value.type > kHighestValueType) {
      return make_error("invalid registry value type " + std::to_string(value.type));
    }
    if (is_secret_value(kind, value.name) || !kept_by_kind(kind, value.name)) continue;
    if (auto text = platform::registry_value_text(value)) {
      pairs.push_back({value.name, std::move(*text)});
    }
  }
  return pairs;
}

// A debugger attached to a program (or a hijack of it) is the "Debugger" value of the
// program's own key below Image File Execution Options, not a value of that key itself.
std::vector<Pair> list_debuggers(const platform::RegistryKey& key, const std::string& sub_key,
                                 std::vector<std::string>& warnings) {
  std::vector<Pair> pairs;
  auto names = key.subkey_names();
  if (!names) {
    warnings.push_back(sub_key + ": " + names.error());
    return pairs;
  }
  for (const std::string& name : *names) {
    auto image = key.open(name);
    if (!image) {
      // Removed since the listing: nothing to report.
      if (!platform::is_not_found_error(image.error())) {
        warnings.push_back(sub_key + "\\" + name + ": " + image.error());
      }
      continue;
    }
    auto value = (*image)->value("Debugger");
    if (!value) {
      warnings.push_back(sub_key + "\\" + name + ": " + value.error());
      continue;
    }
    if (!*value) continue;
    if (auto text = platform::registry_value_text(**value)) {
      pairs.push_back({(*value)->name, std::move(*text), name});
    }
  }
  return pairs;
}

ArtifactRecord autorun_record(const AutorunLocation& location, Pair pair) {
  const std::string hive(platform::hive_short_name(location.hive));
  const std::string location_key(location.sub_key);
  const std::string sub_key = pair.image.empty() ? location_key : location_key + "\\" + pair.image;
  const std::optional<CommandParts> parts = program_path_from_command(pair.text);
  ArtifactRecord r;
  r.record_id = "autorun:" + hive + ":" + sub_key + ":" + pair.name;
  r.artifact_id = kAutorunsCollectorId;
  r.record_kind = kRecordKind;
  r.parent_id = "autorun-loc:" + hive + ":" + location_key;
  r.primary = pair.name;
  r.secondary = hive + "\\" + sub_key;
  auto add = [&r](const char* key, FieldValue value, Redaction redaction) {
    r.fields.push_back(ArtifactField{key, std::move(value), redaction});
  };
  add("hive", hive, Redaction::public_value);
  add("subKey", sub_key, Redaction::public_value);
  add("valueName", std::move(pair.name), Redaction::public_value);
  add("rawCommand", std::move(pair.text), Redaction::path);
  if (parts && parts->program)
    add("executable", PathValue::from_text(*parts->program), Redaction::path);
  if (parts && parts->arguments) add("arguments", *parts->arguments, Redaction::user_text);
  add("kind", std::string(autorun_kind_text(location.kind)), Redaction::public_value);
  add("risk", std::string(autorun_risk(parts)), Redaction::public_value);
  return r;
}

}  // namespace

std::string_view autorun_kind_text(AutorunKind kind) {
  switch (kind) {
    case AutorunKind::run:
      return "run";
    case AutorunKind::run_once:
      return "run-once";
    case AutorunKind::load:
      return "load";
    case AutorunKind::winlogon:
      return "winlogon";
    case AutorunKind::ifeo:
      return "ifeo";
  }
  return "";
}

std::string_view autorun_risk(const std::optional<CommandParts>& parts) {
  const std::string program =
      parts && parts->program ? ascii_lower(*parts->program) : std::string();
  const std::string arguments =
      parts && parts->arguments ? ascii_lower(*parts->arguments) : std::string();
  if (contains_any(program + " " + arguments, kEverywhereMarkers)) return "high";
  const std::string stem = program_stem(program);
  const bool web_argument = arguments.find("http://") != std::string::npos ||
                            arguments.find("https://") != std::string::npos;
  for (std::string_view host : kScriptHosts) {
    if (stem == host && web_argument) return "high";
  }
  if (contains_any(program, kDroppedFolders)) return "medium";
  return "low";
}

std::span<const AutorunLocation> autorun_locations() { return kLocations; }

ReadStats collect_autoruns(const platform::Registry& registry, const CollectContext& context,
                           RecordSink& sink) {
  const RunStart started = run_start();
  ReadStats stats;
  auto finish = [&] { return finished_stats(stats, started); };
  for (const AutorunLocation& location : kLocations) {
    ++stats.scanned_sources;
    const std::string sub_key(location.sub_key);
    if (location.elevated_only && !context.elevated) {
      stats.warnings.push_back("skipped " + sub_key + " (admin required)");
      continue;
    }
    std::vector<Pair> pairs;
    {
      auto opened = registry.open_existing_key(location.hive, location.sub_key);
      if (!opened) {
        stats.warnings.push_back(sub_key + ": " + opened.error());
        continue;
      }
      if (!opened->has_value()) continue;
      auto listed = list_pairs(***opened, location.kind);
      if (!listed) {
        stats.warnings.push_back(sub_key + ": " + listed.error());
        continue;
      }
      pairs = std::move(*listed);
      if (location.kind == AutorunKind::ifeo) {
        for (Pair& pair : list_debuggers(***opened, sub_key, stats.warnings)) {
          pairs.push_back(std::move(pair));
        }
      }
    }  // the keys are closed before the records are built
    for (Pair& pair : pairs) {
      if (!emit_or_skip(sink, autorun_record(location, std::move(pair)), stats)) return finish();
    }
  }
  return finish();
}

std::shared_ptr<const ArtifactCollector> make_autoruns_collector(RegistryHandle registry) {
  return make_registry_collector(kAutorunsCollectorId, ArtifactCategory::persistence, false,
                                 std::move(registry), collect_autoruns);
}

}  // namespace corvantix::forensics
