// The maintenance run inside the worker, over a catalogue of test helpers started through
// cmd: the collected output, the exit line, and the cancel flag.
#include "elevated/maintenance_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/winpath.h"
#include "support/temp_root.h"
#include "support/test_paths.h"
#ifndef _WIN32
#include "platform/linux/standin.h"
#endif

namespace corvantix::elevated {
namespace {

// Each test starts real helper programs through the maintenance run and checks the text of the
// result. catalogue() builds the command lines and run() passes them on with the root folder,
// where the cancel flags live. A flag is a file named after the task id, so a test, a helper and
// the run find the same one through maintenance_cancel_flag_path. gtest builds a new fixture, and
// with it a new root, for each test, so no flag carries over to the next one.
class MaintenanceRun : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    // Linux has no cmd.exe: a stand-in that runs "/c PROGRAM ARGS" sits in System32.
    const auto system32 =
        platform::linux_standin::to_host(root_.host_root(), "C:\\Windows\\System32");
    // copy_file does not create missing folders, so this has to come first.
    std::filesystem::create_directories(system32);
    std::filesystem::copy_file(::corvantix::testing::test_bin_dir() + "/cvx_cmd",
                               system32 + "/cmd.exe");
#endif
  }

  // A helper of the tests' build folder by a path that cmd can start in both builds.
  static std::string helper(const std::string& name) {
    std::string dir = ::corvantix::testing::test_bin_dir();
    // An absolute Linux path gets a drive letter: /build/bin becomes Z:\build\bin.
    if (!dir.empty() && dir.front() == '/') dir = "Z:" + winpath::to_backslashes(dir);
#ifdef _WIN32
    return winpath::join(dir, name + ".exe");
#else
    return winpath::join(dir, name);
#endif
  }

  // The path a helper writes to: the host's own spelling on Linux.
  std::string host_path(const std::string& windows_path) {
#ifdef _WIN32
    return windows_path;
#else
    return platform::linux_standin::to_host(root_.host_root(), windows_path);
#endif
  }

  MaintenanceCatalogue catalogue() {
    const std::string maint = helper("cvx_maint");
    // The helper opens this path by itself, so on Linux it needs the host spelling of the file the
    // run watches.
    const std::string flag = host_path(maintenance_cancel_flag_path(root_.dir(), "long-task"));
    // The strings are captured by value because the catalogue is called after this method has
    // returned.
    return [=] {
      return std::vector<MaintenanceCommand>{
          {"lines", maint + " crlf a b"},         {"exit-3", maint + " exit 3"},
          {"quiet", maint + " exit 0"},           {"bad-err", maint + " bad-err"},
          {"long-task", maint + " flag " + flag}, {"no-program", helper("no_such_helper") + " x"},
      };
    };
  }

  ElevatedResult run(const std::string& id) {
    // The flag folder must be the one catalogue() used for long-task, or the helper would write a
    // flag that the run does not look for.
    return run_maintenance_task_elevated(root_.ctx(), catalogue(), root_.dir(), id, [this] {
      polls_.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
  }

  testing::TempRoot root_;
  std::atomic<int> polls_{0};
};

TEST_F(MaintenanceRun, TheMessageHoldsTheOutputTheErrorsAndTheExitLine) {
  struct Case {
    std::string id;
    ElevatedResult result;
  };
  // Success follows the exit code, not the error output: "lines" writes a warning and still
  // succeeds with code 0. Error lines come after the normal output, each behind "[stderr] ", and
  // the exit line is last. An unknown id starts nothing, so its message has no exit line. Ids are
  // matched with letter case, which is why "Lines" is unknown.
  const Case cases[] = {
      {"lines", {true, "a\nb\n[stderr] warn\n[exit] code=0\n"}},
      {"exit-3", {false, "[exit] code=3\n"}},
      {"quiet", {true, "[exit] code=0\n"}},
      {"bad-err", {true, "o1\no2\n[stderr] e1\n[exit] code=0\n"}},
      {"Lines", {false, "[stderr] Unknown maintenance task id 'Lines'"}},
      {"net-flushdns", {false, "[stderr] Unknown maintenance task id 'net-flushdns'"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.id), c.result) << c.id;
}

TEST_F(MaintenanceRun, ACommandCmdCannotStartEndsWithCmdsCode) {
  const ElevatedResult result = run("no-program");
  EXPECT_FALSE(result.ok);
  // The code itself is left open; there only has to be an exit line, and it must not report 0.
  EXPECT_NE(result.message.find("[exit] code="), std::string::npos) << result.message;
  EXPECT_EQ(result.message.find("[exit] code=0\n"), std::string::npos) << result.message;
}

TEST_F(MaintenanceRun, AFlagWrittenDuringTheRunKillsTheTreeAndIsGone) {
  // The helper writes the flag itself once it runs, then sleeps for minutes.
  const std::string flag = maintenance_cancel_flag_path(root_.dir(), "long-task");
  const ElevatedResult result = run("long-task");
  EXPECT_FALSE(result.ok);
  // Output collected before the kill stays in the message, ahead of the abort line.
  EXPECT_TRUE(result.message.starts_with("started\n")) << result.message;
  EXPECT_NE(result.message.find("[stderr] Aborted by user.\n[exit] code="), std::string::npos)
      << result.message;
  EXPECT_FALSE(root_.ctx().fs->exists(flag));
}

TEST_F(MaintenanceRun, AFlagLeftFromBeforeCancelsNothingAndIsRemoved) {
  const std::string flag = maintenance_cancel_flag_path(root_.dir(), "lines");
  // write() takes a name relative to the root, so the folder is cut off the flag path.
  root_.write(winpath::file_name(flag), "");
  EXPECT_EQ(run("lines"), (ElevatedResult{true, "a\nb\n[stderr] warn\n[exit] code=0\n"}));
  EXPECT_FALSE(root_.ctx().fs->exists(flag));
}

TEST(MaintenanceCancelFlag, TheIdIsKeptToLettersDigitsAndDashes) {
  EXPECT_EQ(maintenance_cancel_flag_path("C:\\T", "dism-restorehealth"),
            "C:\\T\\corvantix-maint-cancel-dism-restorehealth.flag");
  // The dot, the backslash and the accented letter each turn into one underscore.
  EXPECT_EQ(maintenance_cancel_flag_path("C:\\T", "a_b.c\\d\u00e9"),
            "C:\\T\\corvantix-maint-cancel-a_b_c_d_.flag");
  testing::TempRoot root;
  // The fallback "?" equals no real folder, so a failed lookup fails the comparison.
  EXPECT_EQ(winpath::parent(maintenance_cancel_flag_path(root.ctx(), "x")),
            root.ctx().folders->path(platform::KnownFolder::Temp).value_or("?"));
}

TEST_F(MaintenanceRun, TheWorkersRunLooksForTheFlagBesideTheTaskFile) {
  TaskHandlers handlers;
  register_maintenance_run(handlers, catalogue());
  const std::string flag = maintenance_cancel_flag_path(root_.dir(), "lines");
  root_.write(winpath::file_name(flag), "");
  // Only the folder of this path matters here; no task file is written.
  const TaskRunContext run{root_.ctx(),
                           root_.path("corvantix-elev-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.json")};
  EXPECT_EQ(handlers.run(run, RunMaintenanceTask{"lines"}),
            (ElevatedResult{true, "a\nb\n[stderr] warn\n[exit] code=0\n"}));
  // The stale flag is gone, which shows that the handler looked in the task file's folder.
  EXPECT_FALSE(root_.ctx().fs->exists(flag));
}

}  // namespace
}  // namespace corvantix::elevated
