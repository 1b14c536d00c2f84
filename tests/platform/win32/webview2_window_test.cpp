// The product started without arguments on a machine without what the web view needs:
// one line naming what is missing, on standard error and in the log, and the crash exit
// code; never a window. Under Wine there is no WebView2 runtime, with or without the
// loader beside the program.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "commands/driver_harness.h"
#include "common/headless_log.h"
#include "core/text.h"
#include "core/winpath.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/win32/wide.h"
#include "platform/win32/wine.h"

namespace corvantix::testing {
namespace {

constexpr const char* kLead = "error while running corvantix application: ";

struct Start {
  int exit_code = -1;
  std::string err;
};

// Runs the program to its end. The limit only ends a hang (a process that keeps the
// child's output open): the child's tree is then killed and the test fails.
Start start_window_mode(TempRoot& root, const std::string& program) {
  platform::ProcessSpec spec;
  spec.program = program;
  std::mutex mutex;
  std::string out;
  std::string err;
  Result<std::unique_ptr<platform::ChildProcess>> child = root.ctx().processes->start(
      spec,
      [&](const std::string& line) {
        std::lock_guard lock(mutex);
        out += line + "\n";
      },
      [&](const std::string& line) {
        std::lock_guard lock(mutex);
        err += line + "\n";
      });
  EXPECT_TRUE(child) << program << ": " << (child ? "" : child.error());
  if (!child) return {};
  std::promise<void> ended;
  std::future<void> ended_future = ended.get_future();
  bool hung = false;
  std::thread guard([&] {
    if (ended_future.wait_for(std::chrono::minutes(2)) == std::future_status::timeout) {
      hung = true;
      (*child)->kill_tree();
    }
  });
  const int exit_code = (*child)->wait();
  ended.set_value();
  guard.join();
  std::lock_guard lock(mutex);
  EXPECT_FALSE(hung) << program << " or a process it started kept its output open\n" << err;
  EXPECT_TRUE(out.empty()) << out;
  return {exit_code, err};
}

// The report is one line, the last one written (the start's identity work may write its
// own before it), and the log got the same line after its time stamp.
void expect_reported(TempRoot& root, const Start& start, const std::string& expected_start) {
  EXPECT_EQ(start.exit_code, 101) << start.err;
  const std::size_t at = start.err.find(kLead);
  ASSERT_NE(at, std::string::npos) << start.err;
  ASSERT_TRUE(at == 0 || start.err[at - 1] == '\n') << start.err;
  const std::string line = start.err.substr(at);
  EXPECT_TRUE(line.starts_with(std::string(kLead) + expected_start)) << line;
  EXPECT_TRUE(line.ends_with(")\n")) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  Result<std::string> log = root.ctx().fs->read_file(log_file_path(root.ctx()));
  ASSERT_TRUE(log) << log.error();
  EXPECT_NE(log->find("] " + line), std::string::npos) << *log;
}

TEST(WebView2Window, WithoutTheRuntimeTheWindowModeSaysSoAndEnds) {
  if (!running_under_wine()) {
    GTEST_SKIP() << "a WebView2 runtime may be installed here: the window would open";
  }
  TempRoot root;
  const std::string program = build_root_program("corvantix");
  const std::string loader = winpath::join(winpath::parent(program), "WebView2Loader.dll");
  ASSERT_NE(GetFileAttributesW(platform::win32::to_wide(loader).c_str()), INVALID_FILE_ATTRIBUTES)
      << "the build puts the loader beside the program: " << loader;
  const Start start = start_window_mode(root, program);
  expect_reported(root, start, "the Microsoft Edge WebView2 Runtime is not installed: ");
}

TEST(WebView2Window, WithoutTheLoaderBesideTheProgramTheWindowModeNamesIt) {
  TempRoot root;
  // A copy of the program in a folder of its own, where no loader lies.
  const std::string program = root.path("corvantix.exe");
  ASSERT_TRUE(CopyFileW(platform::win32::to_wide(build_root_program("corvantix")).c_str(),
                        platform::win32::to_wide(program).c_str(), TRUE));
  const Start start = start_window_mode(root, program);
  expect_reported(
      root, start,
      "the WebView2 loader cannot be loaded: " + root.path("WebView2Loader.dll") + ": ");
}

}  // namespace
}  // namespace corvantix::testing
