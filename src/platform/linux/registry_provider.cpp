// Registry provider port on the stand-in: the changes the Windows scripts make, made in
// the emulated registry through the registry port.
#include "platform/registry_provider.h"

#include <optional>

#include "core/text.h"

namespace corvantix::platform {

namespace {

// The path is relative to the hive and never empty, since provider_key refuses a root with nothing
// after it.
struct ProviderKey {
  RegistryHive hive;
  std::string path;
};

// "Registry::" + the root's long name + "\" + the key, the form the provider names.
std::optional<ProviderKey> provider_key(std::string_view text) {
  constexpr std::string_view prefix = "Registry::";
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  const auto cut = text.find('\\');
  if (cut == std::string_view::npos || cut + 1 == text.size()) return std::nullopt;
  const auto hive = hive_from_name(ascii_upper(text.substr(0, cut)));
  if (!hive) return std::nullopt;
  return ProviderKey{*hive, std::string(text.substr(cut + 1))};
}

// Splits at the last backslash: "A\B\C" gives "A\B" and "C", and a key directly under the root
// gives an empty parent.
std::pair<std::string, std::string> parent_and_leaf(const std::string& path) {
  const auto cut = path.rfind('\\');
  if (cut == std::string::npos) return {"", path};
  return {path.substr(0, cut), path.substr(cut + 1)};
}

// Puts together what parent_and_leaf took apart; an empty parent adds no backslash, so a key under
// the root stays a single name.
std::string joined(const std::string& parent, const std::string& leaf) {
  return parent.empty() ? leaf : parent + "\\" + leaf;
}

// Works through the reference alone; owned_ is there only to keep alive a registry that the
// provider was given to own.
class EmulatedRegistryProvider final : public RegistryProvider {
 public:
  explicit EmulatedRegistryProvider(const Registry& registry,
                                    std::unique_ptr<Registry> owned = nullptr)
      : registry_(registry), owned_(std::move(owned)) {}

  // A key that is not found counts as nothing to do, so a change can be repeated: a second rename
  // finds its source gone and succeeds, and a second add sets the same value again. Errors come
  // from a malformed path, a taken name or a registry call that failed.
  Status apply(ProviderChange change, std::string_view key_path) const override {
    auto key = provider_key(key_path);
    if (!key) return make_error("Cannot find path '" + std::string(key_path) + "'.");
    const auto [parent, leaf] = parent_and_leaf(key->path);
    switch (change) {
      case ProviderChange::add_legacy_disable:
        if (!exists(key->hive, key->path)) return Status::success();
        return registry_.set_value(key->hive, key->path, registry_text_value("LegacyDisable", ""));
      case ProviderChange::remove_legacy_disable:
        // Remove-ItemProperty runs silently: a missing value is no error.
        if (exists(key->hive, key->path)) {
          (void)registry_.delete_value(key->hive, key->path, "LegacyDisable");
        }
        return Status::success();
      case ProviderChange::prefix_underscore:
        if (!exists(key->hive, key->path) || leaf.starts_with('_')) return Status::success();
        return rename(key->hive, key->path, joined(parent, "_" + leaf));
      case ProviderChange::drop_underscore: {
        // The caller passes the name without the underscore. For "A\B" the key looked for is
        // "A\_B", and it is renamed to "A\B".
        const std::string alt = joined(parent, "_" + leaf);
        if (!exists(key->hive, alt)) return Status::success();
        return rename(key->hive, alt, key->path);
      }
    }
    return Status::success();
  }

 private:
  bool exists(RegistryHive hive, const std::string& path) const {
    return registry_.open_key(hive, path).ok();
  }

  // Copies a key, then its values, then each subkey by recursion. The first failure is returned at
  // once, so rename does not go on to delete the source.
  Status copy_tree(RegistryHive hive, const std::string& from, const std::string& to) const {
    auto source = registry_.open_key(hive, from);
    if (!source) return make_error(source.error());
    // The target has to exist before its values are set: the emulated registry's set_value reports
    // a missing key and does not create it.
    if (Status made = registry_.create_key(hive, to); !made) return made;
    auto values = (*source)->values();
    if (!values) return make_error(values.error());
    for (const RegistryValue& value : *values) {
      if (Status set = registry_.set_value(hive, to, value); !set) return set;
    }
    auto names = (*source)->subkey_names();
    if (!names) return make_error(names.error());
    for (const std::string& name : *names) {
      if (Status copied = copy_tree(hive, from + "\\" + name, to + "\\" + name); !copied) {
        return copied;
      }
    }
    return Status::success();
  }

  // Rename-Item refuses a name that is taken; the copy is made before the old key goes.
  Status rename(RegistryHive hive, const std::string& from, const std::string& to) const {
    if (exists(hive, to)) {
      return make_error("Rename-Item : A key at this path already exists: " + to + "\r\n");
    }
    if (Status copied = copy_tree(hive, from, to); !copied) return copied;
    return registry_.delete_tree(hive, from);
  }

  const Registry& registry_;
  // Null when the caller supplied the registry, which must then outlive this provider.
  std::unique_ptr<Registry> owned_;
};

}  // namespace

std::unique_ptr<RegistryProvider> make_system_registry_provider(const Context&) {
  auto registry = make_system_registry();
  // The reference names the registry object itself, which stays where it is when the pointer to it
  // is moved into the provider.
  const Registry& ref = *registry;
  return std::make_unique<EmulatedRegistryProvider>(ref, std::move(registry));
}

namespace linux_standin {
std::unique_ptr<RegistryProvider> make_emulated_registry_provider(const Registry& registry) {
  return std::make_unique<EmulatedRegistryProvider>(registry);
}
}  // namespace linux_standin

}  // namespace corvantix::platform
