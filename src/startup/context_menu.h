#pragma once
// Explorer's context-menu entries under five keys of HKEY_CLASSES_ROOT: static verbs
// ("shell", hidden by an empty LegacyDisable value) and shell-extension handlers
// ("shellex\ContextMenuHandlers", hidden by a leading "_" on the key's name).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_provider.h"
#include "wire/record.h"

namespace corvantix::startup {

struct ContextMenuEntry {
  std::string id;
  std::string display_name;
  std::string key_path;
  std::string scope;
  std::string provider;
  bool disabled = false;
  bool operator==(const ContextMenuEntry&) const = default;
};

struct ContextMenuResult {
  std::string id;
  bool ok = false;
  bool disabled = false;  // the wanted state when ok, its opposite otherwise
  std::string message;
  bool operator==(const ContextMenuResult&) const = default;
};

// Per scope ("*", Directory, Directory\Background, Folder, Drive), verbs then handlers,
// in the registry's order. What cannot be read is left out; never fails.
std::vector<ContextMenuEntry> list_context_menu_entries_body(const platform::Registry& registry);

// The key path of an id of the listing's shape ("Registry::HKEY_CLASSES_ROOT\", a scope
// key with "\shell" or "\shellex\ContextMenuHandlers", "::" and a name without a
// backslash): the parent, a backslash and the name. None for any other text.
std::optional<std::string> context_menu_key_path(std::string_view id);

// Hides (true) or shows (false) the entry of a listed id. An id of another shape is
// refused with "not a context-menu entry: " and the id; nothing is audited here.
ContextMenuResult set_context_menu_disabled_body(const platform::RegistryProvider& provider,
                                                 const std::string& id, bool disabled);

}  // namespace corvantix::startup

template <>
struct corvantix::wire::Record<corvantix::startup::ContextMenuEntry> {
  using E = corvantix::startup::ContextMenuEntry;
  static constexpr std::string_view name = "ContextMenuEntry";
  static constexpr auto fields = std::make_tuple(
      field("id", &E::id), field("displayName", &E::display_name), field("keyPath", &E::key_path),
      field("scope", &E::scope), field("provider", &E::provider), field("disabled", &E::disabled));
};

template <>
struct corvantix::wire::Record<corvantix::startup::ContextMenuResult> {
  using E = corvantix::startup::ContextMenuResult;
  static constexpr std::string_view name = "ContextMenuResult";
  static constexpr auto fields =
      std::make_tuple(field("id", &E::id), field("ok", &E::ok), field("disabled", &E::disabled),
                      field("message", &E::message));
};
