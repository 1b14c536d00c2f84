/*
 * Turns the subkeys of the uninstall roots into one clean list of programs. For each subkey the
 * values are loaded once into a case-insensitive lookup, filtered, and copied into an
 * InstalledApp, with a quiet command derived when none is recorded. Entries from all roots are
 * gathered before the single sort, because the same program can be registered under more than one
 * of them.
 */
#include "apps/uninstall_entries.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "apps/app_category.h"
#include "apps/registry_values.h"
#include "apps/uninstall_command.h"
#include "core/text.h"
#include "core/unicode_case.h"

namespace corvantix::apps {

namespace {

// The values of one subkey, looked up by name ignoring ASCII case as the registry does.
class SubkeyValues {
 public:
  explicit SubkeyValues(std::vector<platform::RegistryValue> values) {
    // emplace keeps the first of two names that differ only in ASCII case.
    for (auto& v : values) by_name_.emplace(ascii_lower(v.name), std::move(v));
  }
  std::optional<std::string> text(std::string_view name) const {
    const platform::RegistryValue* v = find(name);
    return v == nullptr ? std::nullopt : registry_text(*v);
  }
  std::optional<std::uint32_t> number(std::string_view name) const {
    const platform::RegistryValue* v = find(name);
    return v == nullptr ? std::nullopt : registry_number(*v);
  }

 private:
  // The pointer refers into by_name_ and is valid only while this object lives.
  const platform::RegistryValue* find(std::string_view name) const {
    auto it = by_name_.find(ascii_lower(name));
    return it == by_name_.end() ? nullptr : &it->second;
  }
  std::map<std::string, platform::RegistryValue> by_name_;
};

bool is_blank(const std::optional<std::string>& text) {
  return !text || trim_unicode(*text).empty();
}

std::optional<std::int64_t> unix_seconds_of(const std::optional<platform::RegistryTime>& time) {
  if (!time) return std::nullopt;
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(time->time_since_epoch());
  // Tests the unrounded time: the cast rounds toward zero, so half a second before the epoch would
  // otherwise pass as 0.
  if (time->time_since_epoch().count() < 0) return std::nullopt;
  return since.count();
}

std::optional<InstalledApp> read_entry(const UninstallRoot& root, const std::string& subkey_name,
                                       const platform::RegistryKey& key) {
  auto values = key.values();
  if (!values) return std::nullopt;
  const SubkeyValues v(std::move(*values));

  std::optional<std::string> name = v.text("DisplayName");
  if (!name) return std::nullopt;
  // A missing value, or one that is not a 4-byte number, counts as 0 and keeps the entry.
  if (v.number("SystemComponent").value_or(0) != 0) return std::nullopt;
  if (v.text("ParentKeyName") == "OperatingSystem") return std::nullopt;
  // Both tests are case-sensitive and both must hold, so a program whose name merely starts with
  // KB stays.
  if (name->starts_with("KB") && name->find("Update") != std::string::npos) return std::nullopt;
  if (auto release = v.text("ReleaseType");
      release == "Security Update" || release == "Update Rollup" || release == "Hotfix") {
    return std::nullopt;
  }

  InstalledApp app;
  // The root's source is part of the id because the same subkey name can occur under several
  // roots.
  app.id = std::string(root.source) + "::" + subkey_name;
  app.name = std::move(*name);
  app.publisher = v.text("Publisher");
  app.version = v.text("DisplayVersion");
  // Used only when DisplayVersion is absent or not text; a Version stored as a number gives none.
  if (!app.version) app.version = v.text("Version");
  app.install_date = v.text("InstallDate");
  app.install_location = v.text("InstallLocation");
  app.icon_path = v.text("DisplayIcon");
  if (app.icon_path && app.icon_path->empty()) app.icon_path.reset();
  if (auto size = v.number("EstimatedSize")) app.estimated_size_kb = *size;
  app.uninstall_string = v.text("UninstallString");
  app.url_info_about = v.text("URLInfoAbout");
  const bool has_parent = !is_blank(v.text("ParentDisplayName"));

  std::optional<std::string> quiet = v.text("QuietUninstallString");
  // A blank quiet command is treated like a missing one. The synthetic flag is set only when a
  // command really was derived, so callers can tell it from a recorded one.
  if (!is_blank(quiet)) {
    app.quiet_uninstall_string = std::move(quiet);
  } else if (app.uninstall_string) {
    app.quiet_uninstall_string = synthesize_quiet_uninstall(*app.uninstall_string);
    app.quiet_uninstall_synthetic = app.quiet_uninstall_string.has_value();
  }
  // Checked after the quiet command is settled, so an entry that has only a recorded quiet command
  // is kept.
  if (is_blank(app.uninstall_string) && is_blank(app.quiet_uninstall_string)) return std::nullopt;

  if (auto info = key.info()) app.key_last_write_unix = unix_seconds_of(info->last_write);
  // The name is trimmed for classification only; app.name keeps its blanks.
  app.category = classify_app_category(trim_unicode(app.name), has_parent);
  app.source = std::string(root.source);
  return app;
}

}  // namespace

void sort_and_deduplicate(std::vector<InstalledApp>& apps) {
  std::vector<std::pair<std::string, InstalledApp>> keyed;
  keyed.reserve(apps.size());
  // The lower-case key is computed before the entry is moved, and once per entry instead of at
  // each comparison.
  for (InstalledApp& app : apps) keyed.emplace_back(unicode_lower(app.name), std::move(app));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    const auto& sa = a.second.estimated_size_kb;
    const auto& sb = b.second.estimated_size_kb;
    // A known size sorts before an unknown one, and two unknown sizes compare as equal, which
    // keeps the ordering consistent for the sort.
    if (sa.has_value() != sb.has_value()) return sa.has_value();
    return sa && *sa > *sb;
  });
  apps.clear();
  for (auto& [lower, app] : keyed) {
    // The first of a run survives, so Foo with 500 KB replaces foo with 100 KB from the same
    // publisher. At equal sizes the stable sort leaves the entry of the earlier root first. Two
    // absent publishers count as the same.
    if (!apps.empty() && eq_ignore_ascii_case(apps.back().name, app.name) &&
        apps.back().publisher == app.publisher) {
      continue;
    }
    apps.push_back(std::move(app));
  }
}

std::vector<InstalledApp> list_uninstall_entries(const platform::Registry& registry,
                                                 std::span<const UninstallRoot> roots) {
  std::vector<InstalledApp> apps;
  for (const UninstallRoot& root : roots) {
    auto key = registry.open_key(root.hive, root.subkey);
    if (!key) continue;
    auto names = (*key)->subkey_names();
    if (!names) continue;
    for (const std::string& name : *names) {
      auto sub = (*key)->open(name);
      if (!sub) continue;
      if (auto app = read_entry(root, name, **sub)) apps.push_back(std::move(*app));
    }
  }
  sort_and_deduplicate(apps);
  return apps;
}

}  // namespace corvantix::apps
