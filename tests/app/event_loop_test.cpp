// The loop without a window: the set-up hook runs once and the first exit request ends
// the loop with its code.
#include "app/event_loop.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvantix::app {
namespace {

TEST(WindowlessLoop, RunsTheSetUpHookOnceAndReturnsTheFirstExitCode) {
  int setups = 0;
  std::thread worker;
  ShellPlan plan;
  plan.setup = [&](std::shared_ptr<AppControl> app) {
    ++setups;
    app->hide_windows();
    // Asked from another thread, as the run's task does.
    worker = std::thread([app] {
      app->exit(130);
      app->exit(2);
    });
  };
  WindowlessLoop loop;
  Result<int> code = loop.run(std::move(plan), AppContext{});
  worker.join();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 130);
  EXPECT_EQ(setups, 1);
}

}  // namespace
}  // namespace corvantix::app
