// The product executable started as a child: the switch decides the mode, a switch
// without its value ends with 64, and anything else takes the window path.
#include <gtest/gtest.h>

#include "commands/driver_harness.h"
#include "common/headless_log.h"
#include "platform/hashing.h"
#include "platform/random.h"

#ifdef _WIN32
#include "platform/win32/wine.h"
#endif

namespace corvantix::testing {
namespace {

// The window path ends at once in a test: under Wine the child finds no WebView2
// runtime, and on Linux it gets no display to open a window on.
constexpr int kWindowExitCode = 101;
#ifdef _WIN32
constexpr const char* kWindowPathText = "the Microsoft Edge WebView2 Runtime is not installed";
#else
constexpr const char* kWindowPathText = "cannot open a display for the window";
#endif

TEST(StartModes, ASwitchWithoutItsValueSaysWhatIsMissingAndEndsWith64) {
  struct Case {
    std::string arg;
    std::string err;
  } cases[] = {
      {"--run-pipeline", "--run-pipeline requires a pipeline id\n"},
      {"--elevated-worker", "--elevated-worker requires a task file path\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    TempRoot root;
    ChildRun run = run_build_root_program(root, "corvantix", {c.arg});
    EXPECT_EQ(run.exit_code, 64);
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(run.out.empty());
  }
}

TEST(StartModes, AnyOtherFirstArgumentTakesTheWindowPath) {
#ifdef _WIN32
  if (!running_under_wine()) {
    GTEST_SKIP() << "a WebView2 runtime may be installed here: the window would open";
  }
#endif
  const std::vector<std::string> cases[] = {
      {},
      {"--RUN-PIPELINE", "daily"},
      {"--run-pipeline=daily"},
      {"--Elevated-Worker", "task.json"},
      {"daily", "--run-pipeline", "x"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    TempRoot root;
    // Children inherit this process's environment: without a display the window
    // cannot open, whatever the machine running the tests has.
    root.ctx().env->unset("DISPLAY");
    root.ctx().env->unset("WAYLAND_DISPLAY");
    ChildRun run = run_build_root_program(root, "corvantix", args);
    EXPECT_EQ(run.exit_code, kWindowExitCode);
    EXPECT_NE(run.err.find(kWindowPathText), std::string::npos) << run.err;
  }
}

TEST(StartModes, TheElevatedWorkerStartedByHandRefusesToRunWithoutElevation) {
  TempRoot root;
  const std::string task = root.write("corvantix-elev-00000000-0000-4000-8000-000000000000.json",
                                      R"({"version":2,"tasks":[]})");
  ChildRun run = run_build_root_program(
      root, "corvantix",
      {"--elevated-worker", task,
       platform::to_hex(platform::sha256_of(*root.ctx().hashing, R"({"version":2,"tasks":[]})"))});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "elevated-worker: not elevated, refusing to run\n");
  EXPECT_TRUE(run.out.empty());
  EXPECT_FALSE(root.ctx().fs->exists(task + ".result"));
}

TEST(StartModes, AHeadlessRunLogsItsStartAndEndsAsAMissingPipeline) {
  TempRoot root;
  // A fresh id finds this run's line also in a log other runs write to (Windows).
  const std::string id = "test-" + platform::uuid_v4(*root.ctx().random);
  ChildRun run = run_build_root_program(root, "corvantix", {"--run-pipeline", id});
  EXPECT_EQ(run.exit_code, 64) << run.err;
  auto log = root.ctx().fs->read_file(log_file_path(root.ctx()));
  ASSERT_TRUE(log) << log.error();
  const std::string tail = " starting run for pipeline '" + id + "'\n";
  const std::size_t at = log->find(tail);
  ASSERT_NE(at, std::string::npos) << *log;
  // "[YYYY-MM-DD HH:MM:SS.mmm] [headless] YYYY-MM-DD HH:MM:SS" before it.
  const std::size_t line_start =
      log->rfind('\n', at) == std::string::npos ? 0 : log->rfind('\n', at) + 1;
  const std::string head = log->substr(line_start, at - line_start);
  ASSERT_EQ(head.size(), 56u) << head;
  EXPECT_EQ(head.substr(26, 11), "[headless] ");
}

}  // namespace
}  // namespace corvantix::testing
