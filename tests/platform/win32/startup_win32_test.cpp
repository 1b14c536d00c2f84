// The startup toggles through the real registry API: a REG_EXPAND_SZ and a REG_MULTI_SZ
// value of the user's Run key renamed and restored with their type and bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/registry.h"
#include "startup/startup_entries.h"
#include "startup/startup_toggle.h"
#include "support/temp_root.h"

namespace corvantix::startup {
namespace {

// The path is relative to the hive; the same text is also part of each entry's id, so both must
// stay in step.
constexpr char kRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The listing's task and service queries are not this test's concern (and PowerShell does
// not run under Wine).
class NoPowerShell final : public platform::PowerShell {
 public:
  // An error here must not empty the listing: the test still expects its registry entries to be
  // found.
  Result<platform::ProcessOutput> run(const platform::PowerShellRequest&) const override {
    return make_error("PowerShell cannot be started");
  }
};

TEST(StartupWin32, RunValuesKeepTheirTypeThroughTheRealRegistry) {
  testing::TempRoot root;
  // Put in before the first listing, which takes its PowerShell from this context.
  root.ctx().powershell = std::make_unique<NoPowerShell>();
  const auto registry = platform::make_system_registry();
  ASSERT_TRUE(registry->create_key(platform::RegistryHive::current_user, kRun));
  // The last part of the temp folder's path, "corvantix-test-" and a fresh UUID, goes into the
  // value names, so the test does not touch an entry the user really has.
  const std::string base = "CorvantixTest" + root.dir().substr(root.dir().rfind('\\') + 1);
  const platform::RegistryValue values[] = {
      platform::registry_text_value(base + "Expand", "%SystemRoot%\\x.exe",
                                    platform::reg_type::expand_sz),
      platform::registry_multi_text_value(base + "Multi", {"a", "b"}),
  };
  // The runner lambda starts nothing and answers an empty result.
  const StartupEnv env{
      root.ctx(), *registry, [] { return true; },
      [](std::vector<elevated::ElevatedTask>) { return elevated::ElevatedRunResult{}; }};
  // A missing key, a failed read and an absent value all come back as nullopt.
  auto read = [&](const std::string& name) -> std::optional<platform::RegistryValue> {
    auto key = registry->open_key(platform::RegistryHive::current_user, kRun);
    if (!key) return std::nullopt;
    auto v = (*key)->value(name);
    return v ? *v : std::nullopt;
  };
  for (const platform::RegistryValue& original : values) {
    SCOPED_TRACE(original.name);
    ASSERT_TRUE(registry->set_value(platform::RegistryHive::current_user, kRun, original));
    // For the first value the id is "reg::HKCU::SOFTWARE\Microsoft\Windows\CurrentVersion\Run::"
    // and then its name.
    const std::string id = std::string("reg::HKCU::") + kRun + "::" + original.name;
    const StartupToggleResult off = toggle_startup_entry(env, id, false);
    EXPECT_TRUE(off.ok) << off.message;
    EXPECT_FALSE(read(original.name).has_value());
    // Disabling is a rename: the value has to be found under the prefixed name with the same type
    // and bytes.
    const auto renamed = read("CorvantixDisabled__" + original.name);
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->type, original.type);
    EXPECT_EQ(renamed->data, original.data);
    bool listed_disabled = false;
    for (const StartupEntry& e : enumerate_startup_entries(root.ctx(), *registry)) {
      // A disabled entry is listed under the id of its original name, without the prefix, so the
      // same id can switch it on again below.
      if (e.id == id && !e.enabled) listed_disabled = true;
    }
    EXPECT_TRUE(listed_disabled);
    const StartupToggleResult on = toggle_startup_entry(env, id, true);
    EXPECT_TRUE(on.ok) << on.message;
    EXPECT_EQ(read(original.name), original);
    EXPECT_FALSE(read("CorvantixDisabled__" + original.name).has_value());
    (void)registry->delete_value(platform::RegistryHive::current_user, kRun, original.name);
    (void)registry->delete_value(platform::RegistryHive::current_user, kRun,
                                 "CorvantixDisabled__" + original.name);
  }
}

}  // namespace
}  // namespace corvantix::startup
