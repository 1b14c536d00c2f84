// The shared state: the module list read and replaced under its lock, and the cancel
// slots that reach only the newest run.
#include "commands/app_state.h"

#include <gtest/gtest.h>

namespace corvantix {
namespace {

Manifest module(std::string id) {
  Manifest m;
  m.id = std::move(id);
  return m;
}

TEST(AppState, StartsWithNoModulesAndNoCancelFlags) {
  AppState state;
  EXPECT_TRUE(state.manifests.snapshot().empty());
  EXPECT_FALSE(state.treemap_cancel.get());
  EXPECT_FALSE(state.empty_folders_cancel.get());
}

TEST(AppState, AFillWhenEmptyHappensOnceAndReadersSeeTheList) {
  AppState state;
  int loads = 0;
  for (int i = 0; i < 2; ++i) {
    // The empty check and the fill share one write call, so no other writer can come between them.
    // The second pass finds two modules, returns early and leaves loads at 1.
    state.manifests.write([&](std::vector<Manifest>& list) {
      if (!list.empty()) return;
      ++loads;
      list = {module("browser-cache"), module("temp-files")};
    });
  }
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(state.manifests.read([](const std::vector<Manifest>& list) { return list.size(); }),
            2u);
  state.manifests.replace({module("logs")});
  // Replacing drops the two earlier modules instead of adding to them, so the size is 1 and not 3.
  auto list = state.manifests.snapshot();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "logs");
}

TEST(CancelSlot, CancelReachesOnlyTheNewestRun) {
  runtime::CancelSlot slot;
  runtime::CancelFlag older, newer;
  slot.set(older);
  slot.set(newer);
  auto current = slot.get();
  ASSERT_TRUE(current);
  // The flag from get shares its state with newer, so cancelling it shows there; older lost its
  // place at the second set.
  current->cancel();
  EXPECT_TRUE(newer.is_cancelled());
  EXPECT_FALSE(older.is_cancelled());
}

}  // namespace
}  // namespace corvantix
