// The tweaks' Windows roads under Wine: System32's powershell.exe (a recording stand-in put
// in its place) receives the value script as its "-Command" argument, and reg.exe itself
// makes and removes the key of "classic-context-menu" with its empty "/d" argument.
#include <gtest/gtest.h>
#include <windows.h>

#include "cleanup/cleanup_fixture.h"
#include "core/winpath.h"
#include "platform/win32/test_tools.h"
#include "platform/win32/wide.h"
#include "platform/win32/wine.h"
#include "tweaks/registry_dword.h"
#include "tweaks/tweaks.h"

namespace corvantix::testing {
namespace {

TEST(TweaksUnderWine, PowerShellAtItsFullPathReceivesTheExactScript) {
  if (!running_under_wine()) GTEST_SKIP() << "it would replace the system's own PowerShell";
  const std::string program = winpath::join(system32(), "WindowsPowerShell\\v1.0\\powershell.exe");
  SwappedFile swapped(test_tool("cvx_record"), program);
  ASSERT_TRUE(swapped.ok());
  TempRoot root;
  const std::string calls = program + ".calls";
  (void)root.ctx().fs->remove_file(calls);

  // The stand-in answers "recorded", which is no "OK": the write counts as failed.
  EXPECT_FALSE(tweaks::set_registry_dword_with_powershell(root.ctx(), "HKCU", "Software\\O'Brien",
                                                          "it\xE2\x80\x99s", 1));
  // Without a record the text is "none", shorter than the tail, so the size check below fails and
  // prints it.
  const std::string recorded = root.ctx().fs->read_file(calls).value_or("none");
  (void)root.ctx().fs->remove_file(calls);
  // Built from the same arguments as the call above: what is tested is the passing on, not the
  // script's wording. Both names hold a quote, a plain one and the typographic U+2019, which
  // PowerShell also reads as a quote.
  const std::string script =
      tweaks::registry_dword_script("HKCU", "Software\\O'Brien", "it\xE2\x80\x99s", 1);
  const std::string tail = "[-Command] [" + script + "]\n";
  // Must stop the test here: with a shorter record the subtraction below would wrap around and
  // substr would throw.
  ASSERT_GE(recorded.size(), tail.size()) << recorded;
  EXPECT_EQ(recorded.substr(recorded.size() - tail.size()), tail) << recorded;
  // First and last match are the same place, so "-Command" was recorded once.
  EXPECT_EQ(recorded.find("[-Command]"), recorded.rfind("[-Command]")) << recorded;
}

TEST(TweaksUnderWine, TheClassicContextMenuKeyIsMadeAndRemovedByRegExe) {
  CleanupRoot root;
  InProcessLocks locks;
  RecordingBin bin(root.ctx(), root.path("holding"));
  auto registry = platform::make_system_registry();
  auto reg = cleanup::make_reg_exe(root.ctx());
  const tweaks::RegistryPorts ports{cleanup::RemovalPorts{root.ctx(), bin, locks}, *registry, *reg};
  const tweaks::TweakDef& row = *tweaks::find_tweak(tweaks::kClassicContextMenu);
  const std::string key(row.key);
  // The parent of the tweak's key, cut at the last backslash. The test deletes this whole tree at
  // its end, so it must not run where the parent exists already.
  const std::string clsid = key.substr(0, key.rfind('\\'));
  if (registry->open_key(platform::RegistryHive::current_user, clsid).ok()) {
    GTEST_SKIP() << "the machine has the key already; the test would change it";
  }

  EXPECT_EQ(tweaks::apply_tweak(ports, row.id, true), (elevated::ElevatedResult{true, "ok"}));
  auto made = registry->open_key(platform::RegistryHive::current_user, key);
  ASSERT_TRUE(made) << made.error();
  auto value = (*made)->value("");
  // The read can fail, or succeed and find no value; both are ruled out before the double
  // dereference.
  ASSERT_TRUE(value && value->has_value());
  EXPECT_EQ(**value, platform::registry_text_value("", ""));
  EXPECT_TRUE(tweaks::tweak_is_applied(*registry, row));

  EXPECT_EQ(tweaks::apply_tweak(ports, row.id, false), (elevated::ElevatedResult{true, "ok"}));
  EXPECT_FALSE(registry->open_key(platform::RegistryHive::current_user, key).ok());
  // Switching off removes the last key and leaves its parent, which the test has to delete itself.
  EXPECT_TRUE(registry->open_key(platform::RegistryHive::current_user, clsid).ok());
  EXPECT_FALSE(tweaks::tweak_is_applied(*registry, row));
  (void)registry->delete_tree(platform::RegistryHive::current_user, clsid);
}

}  // namespace
}  // namespace corvantix::testing
