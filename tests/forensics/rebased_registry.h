#pragma once
// A registry whose hives are keys of a test's own key: HKLM\x is read from
// HKCU\<base>\HKLM\x, HKCU\x from HKCU\<base>\HKCU\x. Registry collectors read their fixed
// places through it, over the emulated registry on Linux and the real one under Wine.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fixtures/registry/test_registry.h"
#include "platform/registry.h"

namespace corvantix::testing {

class RebasedRegistry final : public platform::Registry {
 public:
  RebasedRegistry(const platform::Registry& inner, std::string base)
      : inner_(inner), base_(std::move(base)) {}

  Result<std::unique_ptr<platform::RegistryKey>> open_key(platform::RegistryHive hive,
                                                          std::string_view path) const override {
    return inner_.open_key(platform::RegistryHive::current_user, moved(hive, path));
  }
  Result<std::optional<std::unique_ptr<platform::RegistryKey>>> open_existing_key(
      platform::RegistryHive hive, std::string_view path) const override {
    return inner_.open_existing_key(platform::RegistryHive::current_user, moved(hive, path));
  }
  Status create_key(platform::RegistryHive hive, std::string_view path) const override {
    return inner_.create_key(platform::RegistryHive::current_user, moved(hive, path));
  }
  Status set_value(platform::RegistryHive hive, std::string_view path,
                   const platform::RegistryValue& value) const override {
    return inner_.set_value(platform::RegistryHive::current_user, moved(hive, path), value);
  }
  Status delete_value(platform::RegistryHive hive, std::string_view path,
                      std::string_view name) const override {
    return inner_.delete_value(platform::RegistryHive::current_user, moved(hive, path), name);
  }
  Status delete_tree(platform::RegistryHive hive, std::string_view path) const override {
    return inner_.delete_tree(platform::RegistryHive::current_user, moved(hive, path));
  }

 private:
  std::string moved(platform::RegistryHive hive, std::string_view path) const {
    std::string out = base_ + "\\" + std::string(platform::hive_short_name(hive));
    if (!path.empty()) out += "\\" + std::string(path);
    return out;
  }
  const platform::Registry& inner_;
  std::string base_;
};

// The test registry's hives as a registry collectors can keep.
inline std::shared_ptr<const platform::Registry> rebased(const TestRegistry& registry) {
  return std::make_shared<const RebasedRegistry>(registry.registry(), registry.base());
}

// A fixture written below kFixtureKey\HKLM and kFixtureKey\HKCU moved to the real hives
// (for a stand-in root that the program itself reads).
inline std::string at_real_places(std::string text) {
  const std::string fixture(kFixtureKey);
  for (const auto& [from, to] : {std::pair{fixture + "\\HKLM", std::string("HKEY_LOCAL_MACHINE")},
                                 std::pair{fixture + "\\HKCU", std::string("HKEY_CURRENT_USER")}}) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

}  // namespace corvantix::testing
