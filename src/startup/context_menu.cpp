/*
 * Lists Explorer's context-menu entries from a fixed set of class keys and switches a single one
 * off or on. The listing walks kMenuScopes and calls add_verbs and add_handlers for each scope,
 * both building their ids in menu_entry. Switching goes the opposite way: context_menu_key_path
 * checks the id against the same scopes and rebuilds the key path, which the provider then
 * changes. The form of the id is thus shared by both directions, and a change to one needs the
 * same change in the other.
 */
#include "startup/context_menu.h"

#include <optional>

#include "core/text.h"
#include "startup/startup_ports.h"

namespace corvantix::startup {

namespace {

// `key` is the path below the classes root and goes into ids; `label` is what the entry shows as
// its scope. They differ only for "Directory\Background".
struct MenuScope {
  std::string_view key;
  std::string_view label;
};

constexpr MenuScope kMenuScopes[] = {
    {"*", "*"},           {"Directory", "Directory"}, {"Directory\\Background", "Background"},
    {"Folder", "Folder"}, {"Drive", "Drive"},
};

constexpr std::string_view kClassesRootPrefix = "Registry::HKEY_CLASSES_ROOT\\";
constexpr std::string_view kVerbsKey = "\\shell";
constexpr std::string_view kHandlersKey = "\\shellex\\ContextMenuHandlers";

// A failed read and an absent value both give none, so callers need a single test.
std::optional<std::string> menu_text_value(const platform::RegistryKey& key,
                                           std::string_view name) {
  auto value = key.value(name);
  if (!value || !*value) return std::nullopt;
  return run_value_text(**value);
}

// A string value that is not blank, as read.
std::optional<std::string> shown_text(const platform::RegistryKey& key, std::string_view name) {
  auto text = menu_text_value(key, name);
  if (!text || trim_unicode(*text).empty()) return std::nullopt;
  return text;
}

ContextMenuEntry menu_entry(const MenuScope& scope, std::string_view kind, const std::string& name,
                            std::string display_name, std::string provider, bool disabled) {
  // The verb "open" of Directory gets the id "Registry::HKEY_CLASSES_ROOT\Directory\shell::open"
  // and the same parent followed by "\open" as its key path.
  const std::string parent =
      std::string(kClassesRootPrefix) + std::string(scope.key) + std::string(kind);
  return {parent + "::" + name,     std::move(display_name), parent + "\\" + name,
          std::string(scope.label), std::move(provider),     disabled};
}

void add_verbs(const platform::Registry& registry, const MenuScope& scope,
               std::vector<ContextMenuEntry>& out) {
  auto shell = registry.open_key(platform::RegistryHive::classes_root,
                                 std::string(scope.key) + std::string(kVerbsKey));
  if (!shell) return;
  auto names = (*shell)->subkey_names();
  if (!names) return;
  for (const std::string& name : *names) {
    auto verb = (*shell)->open(name);
    if (!verb) continue;
    const platform::RegistryKey& key = **verb;
    // MUIVerb wins over the key's default value, and the key name is the last resort. Blank texts
    // are passed over, so an entry does not end up with a blank label while its key has a name.
    std::string display = shown_text(key, "MUIVerb").value_or(shown_text(key, "").value_or(name));
    auto legacy = key.value("LegacyDisable");
    // The value's presence alone hides a verb; its data is not looked at, so an empty one counts.
    const bool disabled = legacy && legacy->has_value();
    std::string provider;
    // The default value of "command" holds the command line. A verb without that key is still
    // listed, with an empty provider.
    if (auto command = key.open("command")) provider = menu_text_value(**command, "").value_or("");
    out.push_back(
        menu_entry(scope, kVerbsKey, name, std::move(display), std::move(provider), disabled));
  }
}

void add_handlers(const platform::Registry& registry, const MenuScope& scope,
                  std::vector<ContextMenuEntry>& out) {
  auto handlers = registry.open_key(platform::RegistryHive::classes_root,
                                    std::string(scope.key) + std::string(kHandlersKey));
  if (!handlers) return;
  auto names = (*handlers)->subkey_names();
  if (!names) return;
  for (const std::string& actual : *names) {
    // All leading underscores are cut, so "_Foo" and "Foo" give the same id and an id stays valid
    // after the handler is hidden or shown.
    const std::size_t underscores = actual.find_first_not_of('_');
    const std::string name = underscores == std::string::npos ? "" : actual.substr(underscores);
    // Opened by the name as it stands in the registry, since the shortened one may not exist.
    auto handler = (*handlers)->open(actual);
    if (!handler) continue;
    std::string provider = menu_text_value(**handler, "").value_or("");
    out.push_back(
        menu_entry(scope, kHandlersKey, name, name, std::move(provider), actual.starts_with('_')));
  }
}

}  // namespace

std::optional<std::string> context_menu_key_path(std::string_view id) {
  if (!id.starts_with(kClassesRootPrefix)) return std::nullopt;
  // The prefix contains "::" itself, so it is cut off before the separator is searched. The first
  // "::" after it splits parent from name, and later ones stay in the name.
  const std::string_view rest = id.substr(kClassesRootPrefix.size());
  const auto cut = rest.find("::");
  if (cut == std::string_view::npos) return std::nullopt;
  const std::string_view parent = rest.substr(0, cut);
  const std::string_view name = rest.substr(cut + 2);
  // A backslash in the name would lead to a key deeper than the entry's own.
  if (name.empty() || name.find('\\') != std::string_view::npos) return std::nullopt;
  bool known = false;
  for (const MenuScope& scope : kMenuScopes) {
    for (std::string_view kind : {kVerbsKey, kHandlersKey}) {
      // The parent must equal one of the ten combinations of scope and kind exactly, letter case
      // included; this keeps changes within the places that are listed.
      known = known || parent == std::string(scope.key) + std::string(kind);
    }
  }
  if (!known) return std::nullopt;
  return std::string(kClassesRootPrefix) + std::string(parent) + "\\" + std::string(name);
}

std::vector<ContextMenuEntry> list_context_menu_entries_body(const platform::Registry& registry) {
  std::vector<ContextMenuEntry> out;
  for (const MenuScope& scope : kMenuScopes) {
    add_verbs(registry, scope, out);
    add_handlers(registry, scope, out);
  }
  return out;
}

ContextMenuResult set_context_menu_disabled_body(const platform::RegistryProvider& provider,
                                                 const std::string& id, bool disabled) {
  const auto key_path = context_menu_key_path(id);
  if (!key_path) return {id, false, !disabled, "not a context-menu entry: " + id};
  const bool handler = id.find("ContextMenuHandlers") != std::string::npos;
  using platform::ProviderChange;
  // Handlers are switched by renaming the key, verbs by a value inside it. For a listed handler
  // the path holds the name without underscores in both directions, so drop_underscore receives
  // the shown name and not the key's present one.
  const ProviderChange change =
      handler
          ? (disabled ? ProviderChange::prefix_underscore : ProviderChange::drop_underscore)
          : (disabled ? ProviderChange::add_legacy_disable : ProviderChange::remove_legacy_disable);
  const Status applied = provider.apply(change, *key_path);
  // On failure the opposite of the wanted state is returned along with the provider's error text.
  if (!applied) return {id, false, !disabled, applied.error()};
  return {id, true, disabled, "OK"};
}

}  // namespace corvantix::startup
