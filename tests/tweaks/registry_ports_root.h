/*
 * Sets up tweak tests with registry ports and lets them look at the result from outside. Changes
 * go in through ports() or put(); the readers then look at the same emulated registry and data
 * folder, so a test can compare what a change answered with what it left behind. The bin, the reg
 * tool and the ports share the context of one CleanupRoot, so the fixed clock set there serves
 * them together.
 */
#pragma once
// Linux build only: the registry ports over a fresh stand-in root (the emulated registry,
// its reg tool, a data folder for the backups and the audit log, a fixed clock), with
// readers of what the changes left behind.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/cleanup_fixture.h"
#include "platform/registry.h"
#include "tweaks/registry_dword.h"
#include "wire/json.h"

namespace corvantix::testing {

class RegistryPortsRoot {
 public:
  // The body runs after the member initialisers below, so the bin, the registry and the reg tool
  // already exist when the clock is swapped.
  RegistryPortsRoot() { root_.ctx().clock = std::make_unique<FixedClock>(sample_instant(0)); }

  tweaks::RegistryPorts ports() {
    return tweaks::RegistryPorts{cleanup::RemovalPorts{root_.ctx(), bin_, locks_}, *registry_,
                                 *reg_};
  }
  const platform::linux_standin::EmulatedRegistry& registry() const { return *registry_; }
  CleanupRoot& root() { return root_; }

  // Gives nullopt for an absent value, a key that does not open and a failed read alike;
  // key_exists tells the key's part. The hive word is dereferenced unchecked, so pass one that
  // hive_of_word knows, such as "HKCU".
  std::optional<platform::RegistryValue> value(std::string_view hive, const std::string& key,
                                               const std::string& name) const {
    auto opened = registry_->open_key(*tweaks::hive_of_word(hive), key);
    if (!opened) return std::nullopt;
    auto v = (*opened)->value(name);
    return v ? *v : std::nullopt;
  }
  bool key_exists(std::string_view hive, const std::string& key) const {
    return registry_->open_key(*tweaks::hive_of_word(hive), key).ok();
  }
  Status put(std::string_view hive, const std::string& key, const platform::RegistryValue& v) {
    const auto h = *tweaks::hive_of_word(hive);
    if (Status made = registry_->create_key(h, key); !made) return made;
    return registry_->set_value(h, key, v);
  }

  // "action target ok|failed error" of each audit line.
  std::vector<std::string> audit() {
    std::vector<std::string> out;
    for (const std::string& line : root_.audit_lines()) {
      auto v = wire::parse_json(line);
      // A bad line stays in the list, so counts and comparisons notice it.
      if (!v) {
        out.push_back("unreadable: " + line);
        continue;
      }
      out.push_back(v->at("action").get<std::string>() + " " + v->at("target").get<std::string>() +
                    " " + (v->at("ok").get<bool>() ? "ok" : "failed") + " " +
                    (v->at("error").is_null() ? "null" : v->at("error").get<std::string>()));
    }
    return out;
  }
  std::vector<std::string> backups() {
    std::vector<std::string> names;
    auto files = root_.ctx().fs->list_dir(winpath::join(root_.data_dir(), "registry-backups"));
    if (files) {
      for (const auto& f : *files) names.push_back(f.name);
    }
    return names;
  }
  std::string read_backup(const std::string& name) {
    return root_.ctx()
        .fs->read_file(winpath::join(winpath::join(root_.data_dir(), "registry-backups"), name))
        .value_or("");
  }

 private:
  // Order matters: the members below are initialised from root_, and reg_ also from registry_.
  CleanupRoot root_;
  InProcessLocks locks_;
  RecordingBin bin_{root_.ctx(), root_.path("holding")};
  std::unique_ptr<platform::linux_standin::EmulatedRegistry> registry_ =
      platform::linux_standin::make_registry(root_.root().host_root());
  std::unique_ptr<cleanup::RegTool> reg_ = cleanup::make_emulated_reg(root_.ctx(), *registry_);
};

}  // namespace corvantix::testing
