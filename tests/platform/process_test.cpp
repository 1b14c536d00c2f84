// Contract of the process port, the same in both builds. The child is the platform's
// own shell: /bin/sh on Linux, cmd.exe on Windows.
#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/text.h"
#include "core/winpath.h"
#include "support/temp_root.h"

#ifdef _WIN32
#include "platform/win32/ports.h"
#endif

namespace corvantix::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

// One script per shell; each test states what both must do.
ProcessSpec shell(Context& ctx, const std::string& sh_script, const std::string& cmd_script) {
  ProcessSpec spec;
#ifdef _WIN32
  (void)sh_script;
  spec.program = ctx.processes->system_program("cmd.exe");
  spec.raw_args = "/d /s /c \"" + cmd_script + "\"";
#else
  (void)ctx;
  (void)cmd_script;
  spec.program = "Z:\\bin\\sh";
  spec.args = {"-c", sh_script};
#endif
  return spec;
}

#ifdef _WIN32
constexpr const char* kShellName = "cmd.exe";
#else
constexpr const char* kShellName = "sh";
#endif

// Lines of one pipe, collected on its reader thread and awaited by the test.
class Lines {
 public:
  LineHandler handler() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      changed_.notify_all();
    };
  }
  std::vector<std::string> get() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // A guard against a hang, not a measure: the line normally comes at once.
  bool await(const std::string& line) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

TEST(ProcessPort, RunCapturesBothPipesAndTheExitCode) {
  testing::TempRoot root;
  auto spec =
      shell(root.ctx(), "echo out; echo err 1>&2; exit 3", "echo out& echo err 1>&2& exit /b 3");
  auto r = root.ctx().processes->run(spec);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(trim_ascii(r->out), "out");
  EXPECT_EQ(trim_ascii(r->err), "err");
}

TEST(ProcessPort, StdinDataIsWrittenThenClosed) {
  testing::TempRoot root;
  auto spec = shell(root.ctx(), "cat", "more");
  spec.stdin_data = "first\nsecond\n";
  auto r = root.ctx().processes->run(spec);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  std::string out = r->out;
  std::erase(out, '\r');
  EXPECT_EQ(out, "first\nsecond\n");
}

TEST(ProcessPort, StartHandsOverEachLineOfEachPipe) {
  testing::TempRoot root;
  // The last line of standard output has no line break; cmd ends its lines with "\r\n".
  auto spec = shell(root.ctx(), "printf 'a\\r\\nb\\n'; echo ea >&2; echo eb >&2; printf c",
                    "echo a& echo b& echo ea>&2& echo eb>&2& <nul set /p =c");
  Lines out, err;
  auto child = root.ctx().processes->start(spec, out.handler(), err.handler());
  ASSERT_TRUE(child) << child.error();
  EXPECT_GT((*child)->pid(), 0u);
  EXPECT_EQ((*child)->wait(), 0);
  EXPECT_THAT(out.get(), ElementsAre("a", "b", "c"));
  EXPECT_THAT(err.get(), ElementsAre("ea", "eb"));
}

// How many lines of `text` are `line`, white space around them ignored.
size_t count_lines(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (const auto& l : split_collect(text, '\n')) n += trim_ascii(l) == line ? 1 : 0;
  return n;
}

TEST(ProcessPort, LargeOutputOnBothPipesAtOnceDoesNotBlock) {
  testing::TempRoot root;
  // Each pipe gets far more than a pipe buffer holds, and the other pipe stays open
  // meanwhile: a launcher that drained one pipe to its end before the other would hang.
  const std::string line = "0123456789012345678901234567890123456789012345678901234567890123456789";
  auto spec = shell(
      root.ctx(),
      "i=0; while [ $i -lt 3000 ]; do echo " + line + "; echo " + line + " >&2; i=$((i+1)); done",
      "for /l %i in (1,1,3000) do @echo " + line + ">&2& for /l %i in (1,1,3000) do @echo " + line);
  auto r = root.ctx().processes->run(spec);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(count_lines(r->out, line), 3000u);
  EXPECT_EQ(count_lines(r->err, line), 3000u);
}

TEST(ProcessPort, EnvironmentOfTheChildIsTheParentsWithTheChanges) {
  testing::TempRoot root;
  auto& env = *root.ctx().env;
  env.set("CVX_PORT_INHERITED", "kept");
  env.set("CVX_PORT_REMOVED", "present");
  auto spec =
      shell(root.ctx(), "echo \"$CVX_PORT_INHERITED/$CVX_PORT_ADDED/${CVX_PORT_REMOVED-gone}\"",
            "echo %CVX_PORT_INHERITED%/%CVX_PORT_ADDED%/%CVX_PORT_REMOVED%");
  spec.env = {{"CVX_PORT_ADDED", "added"}, {"CVX_PORT_REMOVED", std::nullopt}};
  auto r = root.ctx().processes->run(spec);
  env.unset("CVX_PORT_INHERITED");
  env.unset("CVX_PORT_REMOVED");
  ASSERT_TRUE(r) << r.error();
#ifdef _WIN32
  EXPECT_EQ(trim_ascii(r->out), "kept/added/%CVX_PORT_REMOVED%");
#else
  EXPECT_EQ(trim_ascii(r->out), "kept/added/gone");
#endif
}

TEST(ProcessPort, WorkingFolderIsTheGivenOne) {
  testing::TempRoot root;
  root.write("Marker.txt", "x");
  auto spec = shell(root.ctx(), "ls", "dir /b");
  spec.working_dir = root.dir();
  auto r = root.ctx().processes->run(spec);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(trim_ascii(r->out), "Marker.txt");
}

TEST(ProcessPort, KillTreeEndsTheChildAndWhatItStarted) {
  testing::TempRoot root;
  // The grandchild would print "late" once it wakes; a killed tree never does.
  auto spec = shell(root.ctx(), "(sleep 3; echo late) & echo ready; sleep 3; echo late",
                    "echo ready& start /b cmd /d /c ping -n 4 127.0.0.1 ^>nul ^& echo late& "
                    "ping -n 4 127.0.0.1 >nul & echo late");
  Lines out, err;
  auto child = root.ctx().processes->start(spec, out.handler(), err.handler());
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(out.await("ready"));
  EXPECT_TRUE((*child)->kill_tree());
  EXPECT_NE((*child)->wait(), 0);  // a killed child never looks like a success
  EXPECT_THAT(out.get(), ElementsAre("ready"));
}

TEST(ProcessPort, MissingProgramIsAnErrorWithTheSystemCode) {
  testing::TempRoot root;
  ProcessSpec spec;
  spec.program = root.path("missing.exe");
  auto r = root.ctx().processes->run(spec);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), EndsWith(" (os error 2)"));
}

TEST(ProcessPort, FindInPathGivesAWindowsPath) {
  testing::TempRoot root;
#ifdef _WIN32
  // The search itself: Wine's token is elevated, and an elevated process finds nothing
  // through PATH (the Win32 program search's tests hold that rule).
  const std::unique_ptr<ProcessLauncher> searching =
      win32::make_process_launcher(win32::ProgramLookup::search_path);
  ProcessLauncher& processes = *searching;
#else
  auto& processes = *root.ctx().processes;
#endif
  auto found = processes.find_in_path(kShellName);
  ASSERT_TRUE(found);
  EXPECT_TRUE(winpath::is_absolute(*found)) << *found;
  EXPECT_TRUE(eq_ignore_ascii_case(winpath::file_name(*found), kShellName)) << *found;
  EXPECT_FALSE(processes.find_in_path("corvantix-no-such-program"));
}

TEST(ProcessPort, ADetachedChildRunsInItsFolderWithoutBeingWaitedFor) {
  testing::TempRoot root;
  const std::string folder = root.path("work");
  ASSERT_TRUE(root.ctx().fs->create_directories(folder));
  // The child writes a file into its working folder; the test waits for it only to guard
  // against a hang.
  ProcessSpec spec = shell(root.ctx(), "echo detached > marker", "echo detached> marker");
  spec.working_dir = folder;
  auto pid = root.ctx().processes->spawn_detached(spec);
  ASSERT_TRUE(pid) << pid.error();
  EXPECT_GT(*pid, 0u);
  const std::string marker = winpath::join(folder, "marker");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    auto read = root.ctx().fs->read_file(marker);
    if (read && read->find('\n') != std::string::npos) {
      text = *read;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(trim_ascii(text), "detached");
  // The child may still be running in its folder, which Windows will not remove until it
  // has gone: wait for that here, or the cleanup of the temporary root races the child.
  bool removed = false;
  while (!removed && std::chrono::steady_clock::now() < deadline) {
    removed = static_cast<bool>(root.ctx().fs->remove_all(folder));
    if (!removed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(removed) << "the detached child kept " << folder;
}

TEST(ProcessPort, ADetachedStartOfAMissingProgramIsAnError) {
  testing::TempRoot root;
  ProcessSpec spec;
  spec.program = root.path("no-such-program.exe");
  EXPECT_FALSE(root.ctx().processes->spawn_detached(spec));
}

TEST(ProcessPort, SystemProgramsLiveInSystem32) {
  testing::TempRoot root;
  EXPECT_TRUE(winpath::same_path(root.ctx().processes->system_program("schtasks.exe"),
                                 "C:\\Windows\\System32\\schtasks.exe"));
}

}  // namespace
}  // namespace corvantix::platform
