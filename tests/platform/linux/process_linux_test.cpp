// The process stand-in where it meets the host: program lookup, raw argument texts,
// working folders, signals and whole-tree kills.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/text.h"
#include "platform/linux/standin.h"
#include "support/temp_root.h"

namespace corvantix::platform::linux_standin {
namespace {

using ::testing::EndsWith;

// Alive unless gone or a zombie; killed processes become zombies until reaped.
bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) return false;
  // The name between the parentheses may hold a ')' itself, so the last one marks where the state
  // letter follows. Text of another form counts as alive.
  size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'Z';
}

// A guard against a hang, not a measure: a killed process dies at once.
bool dies(pid_t pid) {
  // Gives up after about ten seconds (1000 × 10 ms).
  for (int i = 0; i < 1000 && alive(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !alive(pid);
}

// Sets PATH for one scope and puts the old value back at its end, also when an ASSERT returns
// early. An unset PATH is kept apart from an empty one. The environment belongs to the whole
// process, so the scope should hold only the lookups that need it.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    // The text is copied because the pointer from getenv may no longer be valid after setenv.
    const char* v = std::getenv("PATH");
    if (v) saved_ = v;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (saved_) {
      ::setenv("PATH", saved_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(LinuxProcess, RawArgsAreSplitByWindowsRulesWithoutAShell) {
  testing::TempRoot root;
  ProcessSpec spec;
  spec.program = "Z:\\usr\\bin\\printf";
  // Must not show up in the output: raw_args takes the place of args.
  spec.args = {"ignored"};
  // Windows rules give six arguments: <%s>, a b, c"d, $HOME, `x` and ;|&. printf repeats its
  // format for each of the five after the first. A shell in between would have expanded $HOME and
  // acted on the backticks and the last three signs.
  spec.raw_args = "\"<%s>\" \"a b\" c\\\"d $HOME `x` ;|&";
  auto r = root.ctx().processes->run(spec);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, "<a b><c\"d><$HOME><`x`><;|&>");
}

TEST(LinuxProcess, BareNamesAreSearchedInPath) {
  testing::TempRoot root;
  ProcessSpec spec;
  spec.program = "sh";
  spec.args = {"-c", "echo $0"};
  auto r = root.ctx().processes->run(spec);
  ASSERT_TRUE(r) << r.error();
  // $0 is the name the program was started by, so the child sees "sh" and not the path found for
  // it.
  EXPECT_EQ(r->out, "sh\n");
}

TEST(LinuxProcess, FindInPathSkipsEmptyAndRelativeEntries) {
  testing::TempRoot root;
  std::string bin = root.host_root() + "/bin";
  std::filesystem::create_directories(bin);
  std::string tool = bin + "/cvx-tool";
  std::ofstream(tool) << "#!/bin/sh\n";
  ::chmod(tool.c_str(), 0755);
  // Gets no chmod, so it is a file in a searched folder that still must not be found as a program.
  std::string plain = bin + "/cvx-plain";
  std::ofstream(plain) << "not executable";
  std::string relative = std::filesystem::relative(bin).string();
  ASSERT_NE(relative.front(), '/');  // it would find the tool from here, were it used
  auto& processes = *root.ctx().processes;

  {
    // The empty entries at both ends would mean the current folder to a POSIX shell; here they are
    // skipped.
    ScopedPath path(":" + relative + ":");
    EXPECT_EQ(processes.find_in_path("cvx-tool"), std::nullopt);
  }
  {
    ScopedPath path(":" + relative + "::/nonexistent:" + bin);
    // The same unusable entries and a missing folder come first, and the search must go on to the
    // absolute one. The answer is a Windows path, hence from_host.
    EXPECT_EQ(processes.find_in_path("cvx-tool"), from_host(root.host_root(), tool));
    EXPECT_EQ(processes.find_in_path("cvx-plain"), std::nullopt);
    EXPECT_EQ(processes.find_in_path("bin/cvx-tool"), std::nullopt);
  }
}

TEST(LinuxProcess, ProgramsAreFoundWhateverTheirCase) {
  testing::TempRoot root;
  std::string tool = root.host_root() + "/C/Tools/Hello.sh";
  std::filesystem::create_directories(root.host_root() + "/C/Tools");
  std::ofstream(tool) << "#!/bin/sh\necho hello from \"$1\"\n";
  ::chmod(tool.c_str(), 0755);
  ProcessSpec spec;
  // Differs in case from the file on disk in both folder and name, which a Linux file system would
  // not match by itself.
  spec.program = "c:\\tools\\HELLO.SH";
  // An argument that looks like a drive reaches the program as it is; only the program path is
  // mapped.
  spec.args = {"C:"};
  auto r = root.ctx().processes->run(spec);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, "hello from C:\n");
}

TEST(LinuxProcess, WorkingFolderIsMappedToTheHost) {
  testing::TempRoot root;
  ProcessSpec spec;
  spec.program = "Z:\\bin\\sh";
  spec.args = {"-c", "pwd -P"};
  spec.working_dir = root.dir();
  auto r = root.ctx().processes->run(spec);
  ASSERT_TRUE(r) << r.error();
  // pwd -P prints the path with symbolic links resolved, so the expected one has to be made
  // canonical too.
  EXPECT_EQ(r->out,
            std::filesystem::canonical(to_host(root.host_root(), root.dir())).string() + "\n");

  // A missing working folder makes the start itself fail, rather than running the program
  // somewhere else.
  spec.working_dir = root.path("missing");
  auto missing = root.ctx().processes->run(spec);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(LinuxProcess, WindowsSystemProgramsAreNotThere) {
  testing::TempRoot root;
  ProcessSpec spec;
  // system_program only builds the path and does not check that the file exists; the failure comes
  // from run().
  spec.program = root.ctx().processes->system_program("cmd.exe");
  EXPECT_EQ(spec.program, "C:\\Windows\\System32\\cmd.exe");
  auto r = root.ctx().processes->run(spec);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), EndsWith("(os error 2)"));
}

TEST(LinuxProcess, ChildThatIgnoresItsInputNeitherBlocksNorBreaksUs) {
  testing::TempRoot root;
  ProcessSpec spec;
  spec.program = "Z:\\bin\\sh";
  // The child closes its standard input at once, so writing the 4 MiB meets a closed pipe. That
  // must neither end this process with SIGPIPE nor turn the child's good exit into an error.
  spec.args = {"-c", "exec 0<&-; echo done"};
  spec.stdin_data = std::string(4 << 20, 'x');  // far more than a pipe holds
  auto r = root.ctx().processes->run(spec);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out, "done\n");
}

TEST(LinuxProcess, LargeInputComesBackWhole) {
  testing::TempRoot root;
  ProcessSpec spec;
  spec.program = "Z:\\bin\\cat";
  std::string data;
  // About 1.09 MB goes in while cat is already writing it out. Input and output have to be served
  // at the same time: if all input were written first, both sides would wait on full pipes.
  for (int i = 0; i < 100000; ++i) data += "line " + std::to_string(i) + "\n";
  spec.stdin_data = data;
  auto r = root.ctx().processes->run(spec);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, data);
}

TEST(LinuxProcess, DeathBySignalIsReportedAsTheShellDoes) {
  testing::TempRoot root;
  ProcessSpec spec;
  spec.program = "Z:\\bin\\sh";
  spec.args = {"-c", "kill -9 $$"};
  auto r = root.ctx().processes->run(spec);
  ASSERT_TRUE(r) << r.error();
  // SIGKILL is 9, so the code is 137.
  EXPECT_EQ(r->exit_code, 128 + SIGKILL);
}

// One way of placing a grandchild and one way of killing the tree: by the child's own handle, or
// by its process id through the launcher.
struct TreeKill {
  const char* name;
  const char* script;  // prints the grandchild's id, then waits
  bool through_launcher;
};

// Lets GoogleTest print the case's name in place of the raw bytes of the struct.
void PrintTo(const TreeKill& t, std::ostream* os) { *os << t.name; }

class LinuxTreeKill : public ::testing::TestWithParam<TreeKill> {};

TEST_P(LinuxTreeKill, GrandchildDiesWithTheChild) {
  testing::TempRoot root;
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> lines;
  ProcessSpec spec;
  spec.program = "Z:\\bin\\sh";
  spec.args = {"-c", GetParam().script};
  auto child = root.ctx().processes->start(
      spec,
      [&](const std::string& line) {
        // lines is shared with the waiting test body, so it is changed only under the lock.
        std::lock_guard lock(m);
        lines.push_back(line);
        cv.notify_all();
      },
      nullptr);
  ASSERT_TRUE(child) << child.error();
  pid_t grandchild = 0;
  {
    std::unique_lock lock(m);
    // Waits for the first line, which carries the grandchild's id; killing earlier could come
    // before the grandchild exists.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return !lines.empty(); }));
    grandchild = std::stoi(lines[0]);
  }
  // Without this, a sleep that had failed to start would pass the later death check.
  ASSERT_TRUE(alive(grandchild));
  auto pid = static_cast<pid_t>((*child)->pid());

  if (GetParam().through_launcher) {
    EXPECT_TRUE(root.ctx().processes->kill_tree((*child)->pid()));
  } else {
    EXPECT_TRUE((*child)->kill_tree());
  }
  // wait() also reaps the child, so the check of pid below needs no polling. The grandchild is not
  // this process's to reap, hence dies().
  EXPECT_EQ((*child)->wait(), 128 + SIGKILL);
  EXPECT_TRUE(dies(grandchild));
  EXPECT_FALSE(alive(pid));
  EXPECT_FALSE((*child)->kill_tree());  // reaped: its id may already be another's
}

// setsid puts the sleep in a session and process group of its own, so a kill of the child's group
// alone would miss it. The background job is not a group leader, so setsid need not fork and $!
// stays the id of the sleep.
INSTANTIATE_TEST_SUITE_P(
    Trees, LinuxTreeKill,
    // The grandchild's output goes elsewhere, so a surviving one cannot hold up wait().
    ::testing::Values(
        TreeKill{"Background", "sleep 300 >/dev/null 2>&1 & echo $!; wait", false},
        TreeKill{"OwnSession", "setsid sleep 300 >/dev/null 2>&1 & echo $!; wait", false},
        TreeKill{"ByPid", "sleep 300 >/dev/null 2>&1 & echo $!; wait", true},
        TreeKill{"OwnSessionByPid", "setsid sleep 300 >/dev/null 2>&1 & echo $!; wait", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinuxProcess, KillTreeRefusesTheIdThatNamesOurOwnGroup) {
  testing::TempRoot root;
  // kill(0) would reach this test's own process group; were it not refused, the
  // test would not live to fail.
  EXPECT_FALSE(root.ctx().processes->kill_tree(0));
}

// The handle goes out of scope without wait() or kill_tree(), and its destructor has to end the
// grandchild too. The mutex, condition variable and id are declared outside the block because the
// callback refers to them for as long as the child exists.
TEST(LinuxProcess, DroppingAStartedChildKillsItsTree) {
  testing::TempRoot root;
  pid_t grandchild = 0;
  std::mutex m;
  std::condition_variable cv;
  {
    ProcessSpec spec;
    spec.program = "Z:\\bin\\sh";
    spec.args = {"-c", "sleep 300 >/dev/null 2>&1 & echo $!; wait"};
    auto child = root.ctx().processes->start(
        spec,
        [&](const std::string& line) {
          std::lock_guard lock(m);
          grandchild = std::stoi(line);
          cv.notify_all();
        },
        nullptr);
    ASSERT_TRUE(child) << child.error();
    // Declared after child, so it is destroyed first: the mutex is free again when the child's
    // destructor runs, and an output callback cannot block on it.
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return grandchild != 0; }));
  }
  EXPECT_TRUE(dies(grandchild));
}

}  // namespace
}  // namespace corvantix::platform::linux_standin
