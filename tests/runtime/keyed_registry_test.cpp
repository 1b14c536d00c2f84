/*
 * Pins the rules for cancelling running work by its key. A registry holds one value for each key,
 * a later insert replaces the earlier one, and remove_if_same takes an entry out just while it
 * still holds the caller's value. Copies of a CancelFlag share one state, so a caller sees on its
 * own flag a cancel made through the registry.
 */
#include "runtime/keyed_registry.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/cancel_flag.h"

namespace corvantix::runtime {
namespace {

TEST(CancelFlag, CopiesShareOneFlagAndFreshFlagsAreDistinct) {
  CancelFlag flag;
  CancelFlag copy = flag;
  CancelFlag other;
  EXPECT_FALSE(copy.is_cancelled());
  flag.cancel();
  EXPECT_TRUE(copy.is_cancelled());
  EXPECT_FALSE(other.is_cancelled());
  EXPECT_TRUE(flag == copy);
  EXPECT_FALSE(flag == other);
}

TEST(CancelRegistry, CancelSetsTheRegisteredFlagAndKeepsTheEntry) {
  CancelRegistry registry;
  CancelFlag flag;
  registry.insert("mod.a", flag);
  // A key that is not held answers false and leaves the other entry's flag alone.
  EXPECT_FALSE(registry.cancel("mod.b"));
  EXPECT_FALSE(flag.is_cancelled());
  EXPECT_TRUE(registry.cancel("mod.a"));
  EXPECT_TRUE(flag.is_cancelled());
  ASSERT_TRUE(registry.get("mod.a").has_value());
  EXPECT_TRUE(*registry.get("mod.a") == flag);
}

TEST(CancelRegistry, KeysAreMatchedExactly) {
  CancelRegistry registry;
  registry.insert("Mod.A", CancelFlag{});
  // Different case, a trailing space, a mere prefix and the empty key must miss.
  for (const char* key : {"mod.a", "Mod.A ", "Mod.", ""}) {
    EXPECT_FALSE(registry.cancel(key)) << key;
  }
  EXPECT_TRUE(registry.cancel("Mod.A"));
}

// A second run of the same module replaces the first; when the first run ends it must
// not remove (or be cancelled in place of) the second.
TEST(CancelRegistry, AnOlderRunCannotRemoveTheNewerRunsFlag) {
  CancelRegistry registry;
  CancelFlag first;
  CancelFlag second;
  registry.insert("mod.a", first);
  registry.insert("mod.a", second);

  EXPECT_TRUE(registry.cancel("mod.a"));
  EXPECT_TRUE(second.is_cancelled());
  EXPECT_FALSE(first.is_cancelled());

  // The entry holds second by now, so first does not match and nothing is removed.
  EXPECT_FALSE(registry.remove_if_same("mod.a", first));
  ASSERT_TRUE(registry.get("mod.a").has_value());
  EXPECT_TRUE(registry.remove_if_same("mod.a", second));
  EXPECT_FALSE(registry.get("mod.a").has_value());
  // With the entry gone, the same call answers false.
  EXPECT_FALSE(registry.remove_if_same("mod.a", second));
}

TEST(KeyedRegistry, HoldsProcessIdsByValue) {
  KeyedRegistry<std::uint32_t> pids;
  pids.insert("task-1", 4100);
  pids.insert("task-1", 4200);
  EXPECT_EQ(pids.get("task-1"), std::optional<std::uint32_t>(4200));
  // 4200 has replaced 4100, so the old id removes nothing.
  EXPECT_FALSE(pids.remove_if_same("task-1", 4100));
  EXPECT_TRUE(pids.remove_if_same("task-1", 4200));
  EXPECT_FALSE(pids.get("task-1").has_value());
}

}  // namespace
}  // namespace corvantix::runtime
