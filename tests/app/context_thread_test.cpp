// The context is built on a thread of its own with an 8 MiB stack; a crash there is
// reported to the waiting start.
#include "app/context_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/thread.h"

namespace corvantix::app {
namespace {

// Uses about `kib` KiB of stack; the volatile buffers keep the frames from being folded.
int use_stack(int kib) {
  volatile char frame[16 * 1024];
  frame[0] = static_cast<char>(kib);
  if (kib <= 16) return frame[0];
  return use_stack(kib - 16) + frame[0];
}

TEST(ContextThread, HandsBackTheBuiltContext) {
  bool ran = false;
  ContextBuild built = build_context_on_thread([&] {
    ran = true;
    return AppContext{};
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(built.outcome, ContextBuild::Outcome::built);
  EXPECT_TRUE(built.context.has_value());
}

TEST(ContextThread, ACrashOfTheBuildIsReportedAndLeavesNoContext) {
  ContextBuild built =
      build_context_on_thread([]() -> AppContext { throw std::runtime_error("broken table"); });
  EXPECT_EQ(built.outcome, ContextBuild::Outcome::crashed);
  EXPECT_FALSE(built.context.has_value());
}

TEST(ContextThread, BuildContextSaysSoOnStandardErrorWhenTheBuildCrashed) {
  ::testing::internal::CaptureStderr();
  std::optional<AppContext> context = build_context([]() -> AppContext { throw 1; });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "the generated application context crashed during creation\n");
  EXPECT_FALSE(context.has_value());
}

TEST(ContextThread, TheStackHoldsSixMegabytes) {
  // More than the default stack of a Windows thread (1 MiB) or process (2 MiB).
  int sum = 0;
  ContextBuild built = build_context_on_thread([&] {
    sum = use_stack(6 * 1024);
    return AppContext{};
  });
  EXPECT_EQ(built.outcome, ContextBuild::Outcome::built);
  EXPECT_NE(sum, 0);
}

TEST(SizedThread, AStackTooLargeToReserveIsAnErrorNotACrash) {
  auto thread = platform::SizedThread::start("too-large", static_cast<std::size_t>(-1) / 2, [] {});
  EXPECT_FALSE(thread);
  if (!thread) {
    EXPECT_FALSE(thread.error().empty());
  }
}

}  // namespace
}  // namespace corvantix::app
