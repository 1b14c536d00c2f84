// What the Win32 process port does beyond the common contract: quoting, raw
// command lines, environment blocks, windowless starts and tree kills, checked with
// the helper programs of tests/tools.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "core/text.h"
#include "core/winpath.h"
#include "platform/process.h"
#include "platform/win32/handle.h"
#include "platform/win32/ports.h"
#include "platform/win32/process_tree.h"
#include "platform/win32/test_tools.h"
#include "support/temp_root.h"

namespace corvantix::platform::win32 {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;

ProcessSpec tool(const std::string& name, std::vector<std::string> args = {}) {
  ProcessSpec spec;
  spec.program = corvantix::testing::test_tool(name);
  spec.args = std::move(args);
  return spec;
}

// Splits at '\n' and takes one '\r' off each piece, so "a\r\nb\r\n" gives "a" and "b". Only a
// single empty piece at the end is dropped; empty lines further up stay and count in comparisons.
std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  for (std::string line : split_collect(out, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Lines of one pipe, gathered on its reader thread.
class Lines {
 public:
  // The handler keeps a pointer to this object, so a Lines must outlive the child that calls it.
  // The tests declare their Lines before the child, which means the child is destroyed first.
  LineHandler handler() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      changed_.notify_all();
    };
  }
  std::vector<std::string> get() {
    // Hands out a copy made under the lock, so the caller can compare it while a reader thread
    // still appends.
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The first line starting with `prefix`; the wait only guards against a hang.
  std::optional<std::string> await_prefix(const std::string& prefix) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    // The condition is checked before the first wait and looks through all lines so far, so a line
    // that came in before this call is found without waiting. After 60 seconds without a match the
    // result is empty, and the caller has to test for that.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const auto& l : lines_) {
        if (l.rfind(prefix, 0) == 0) found = l;
      }
      return found.has_value();
    });
    return found;
  }

 private:
  // Guards lines_, which the reader thread fills and the test thread reads.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

TEST(Win32Process, CmdEchoRunsWithoutAConsoleWindow) {
  testing::TempRoot root;
  auto& processes = *root.ctx().processes;
  ProcessSpec echo;
  echo.program = processes.system_program("cmd.exe");
  echo.args = {"/c", "echo", "hello"};
  auto r = processes.run(echo);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out, "hello\r\n");
  EXPECT_EQ(r->err, "");

  // Whether a console window exists can only be seen from within the child, so a helper program
  // looks and prints the answer.
  auto console = processes.run(tool("cvx_console"));
  ASSERT_TRUE(console) << console.error();
  EXPECT_EQ(trim_ascii(console->out), "no window");
}

TEST(Win32Process, ArgumentsArriveAsGiven) {
  testing::TempRoot root;
  // Each text meets a different rule of command line quoting. An empty argument exists only if it
  // is written as a pair of quotes. Backslashes are doubled only in front of a quote: "trailing\"
  // can go as it is, while "end slash\" needs quotes for its space and so a doubled backslash
  // before the closing one. The last text is written as two literals because a hex escape takes in
  // every hex digit that follows, and the "e" is one.
  const std::vector<std::string> args = {
      "plain",
      "",
      "two words",
      "tab\there",
      "quote\"inside",
      "\"quoted\"",
      "trailing\\",
      "end slash\\",
      "a\\\\\"b",
      "C:\\Program Files\\x",
      "Gr\xc3\xbc\xc3\x9f"
      "e \xe2\x82\xac",
  };
  auto r = root.ctx().processes->run(tool("cvx_args", args));
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> expected;
  // The helper's brackets make an empty argument visible as "[]" and show spaces at either end.
  for (const auto& a : args) expected.push_back("[" + a + "]");
  EXPECT_THAT(lines_of(r->out), ElementsAreArray(expected));
}

TEST(Win32Process, RawArgumentsReachTheChildVerbatim) {
  testing::TempRoot root;
  auto& processes = *root.ctx().processes;
  const std::string args_tool = corvantix::testing::test_tool("cvx_args");
  struct Case {
    std::string raw;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // echo prints its quotes and spacing as they were written.
      {"/c echo \"a  b\" \"c\"", {"\"a  b\" \"c\""}},
      // cmd takes away the outer pair of quotes after /s /c; what is inside runs as written.
      {"/d /s /c \"\"" + args_tool + "\" \"x y\" z\"", {"[x y]", "[z]"}},
  };
  for (const Case& c : cases) {
    ProcessSpec spec;
    spec.program = processes.system_program("cmd.exe");
    spec.raw_args = c.raw;
    // Both fields are set to show that raw_args wins: if args were used or appended, "ignored"
    // would turn up in the output.
    spec.args = {"ignored"};
    auto r = processes.run(spec);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->exit_code, 0) << c.raw << "\n" << r->err;
    EXPECT_THAT(lines_of(r->out), ElementsAreArray(c.expected)) << c.raw;
  }
}

TEST(Win32Process, ExitCodeAndBothPipesOfALongRun) {
  testing::TempRoot root;
  // This makes about 200 KB on each pipe, more than a pipe usually buffers. A launcher that
  // emptied one pipe before turning to the other would leave the child blocked on a write.
  constexpr int kLines = 20000;
  Lines out, err;
  auto child = root.ctx().processes->start(
      tool("cvx_lines", {std::to_string(kLines), "--exit", "7", "--tail", "last"}), out.handler(),
      err.handler());
  ASSERT_TRUE(child) << child.error();
  // The lines are compared right after this call, so wait() must not return before both handlers
  // have received their last line.
  EXPECT_EQ((*child)->wait(), 7);

  std::vector<std::string> expected_out, expected_err;
  for (int i = 1; i <= kLines; ++i) {
    expected_out.push_back("out " + std::to_string(i));
    expected_err.push_back("err " + std::to_string(i));
  }
  // The C runtime writes "\r\n"; lines arrive without it, and the unended tail counts.
  expected_out.push_back("last");
  EXPECT_EQ(out.get(), expected_out);
  EXPECT_EQ(err.get(), expected_err);
}

TEST(Win32Process, RunKeepsTheRawBytes) {
  testing::TempRoot root;
  auto r = root.ctx().processes->run(tool("cvx_lines", {"2"}));
  ASSERT_TRUE(r) << r.error();
  // Unlike the line handlers of start(), run() returns the output with its "\r\n" untouched.
  EXPECT_EQ(r->out, "out 1\r\nout 2\r\n");
  EXPECT_EQ(r->err, "err 1\r\nerr 2\r\n");
}

TEST(Win32Process, LargeInputIsFedWhileOutputIsRead) {
  testing::TempRoot root;
  std::string data;
  // Builds just over 1 MiB. The helper sends its input back, so writing all of it before reading
  // any output could block both sides, each on a full pipe.
  for (int i = 0; data.size() < (1u << 20); ++i) {
    // The length 3 is needed because the literal starts with a NUL, at which a plain C string
    // would end. The byte 0xFF is never valid in UTF-8, so a conversion of the data on its way
    // would show up too.
    data += "line " + std::to_string(i) + std::string("\0\xff\n", 3);
  }
  auto spec = tool("cvx_cat");
  spec.stdin_data = data;
  auto r = root.ctx().processes->run(spec);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out.size(), data.size());
  // Compared inside EXPECT_TRUE so that a failure does not print both texts of a megabyte.
  EXPECT_TRUE(r->out == data);
}

TEST(Win32Process, EnvironmentChangesIgnoreTheCaseOfNames) {
  testing::TempRoot root;
  auto& env = *root.ctx().env;
  env.set("CVX_W32_KEPT", "kept");
  env.set("CVX_W32_OVERRIDDEN", "old");
  env.set("CVX_W32_REMOVED", "present");
  auto spec = tool("cvx_env", {"CVX_W32_KEPT", "CVX_W32_OVERRIDDEN", "CVX_W32_REMOVED",
                               "CVX_W32_ADDED", "CVX_W32_EMPTY"});
  // The first two names differ from the inherited ones in case only and must still replace or
  // remove them. An empty optional takes the variable away, while an empty text leaves it set with
  // no value; the helper prints these as "unset" and "NAME=".
  spec.env = {{"cvx_w32_overridden", "new"},
              {"Cvx_W32_Removed", std::nullopt},
              {"CVX_W32_ADDED", "\xe2\x82\xac uro"},
              {"CVX_W32_EMPTY", ""}};
  auto r = root.ctx().processes->run(spec);
  // Unset before the assertions, since a failing ASSERT would skip these lines.
  env.unset("CVX_W32_KEPT");
  env.unset("CVX_W32_OVERRIDDEN");
  env.unset("CVX_W32_REMOVED");
  ASSERT_TRUE(r) << r.error();
  EXPECT_THAT(lines_of(r->out),
              ElementsAre("CVX_W32_KEPT=kept", "CVX_W32_OVERRIDDEN=new", "CVX_W32_REMOVED unset",
                          "CVX_W32_ADDED=\xe2\x82\xac uro", "CVX_W32_EMPTY="));
}

TEST(Win32Process, InvalidEnvironmentNameIsAnError) {
  testing::TempRoot root;
  auto spec = tool("cvx_env", {"A"});
  // In an environment block the first '=' after the start of an entry ends the name, so "A=B" with
  // the value "x" would reach the child as A with the value "B=x".
  spec.env = {{"A=B", "x"}};
  auto r = root.ctx().processes->run(spec);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), HasSubstr("invalid environment variable name"));
}

TEST(Win32Process, BareNamesAreFoundThroughPathOnly) {
  testing::TempRoot root;
  // A searching launcher: Wine's token is elevated, and an elevated process starts no bare
  // name (the program search's tests hold that rule).
  const std::unique_ptr<ProcessLauncher> searching =
      make_process_launcher(ProgramLookup::search_path);
  ProcessLauncher& processes = *searching;
  ProcessSpec spec;
  spec.program = "cmd";
  spec.args = {"/c", "echo", "found"};
  auto r = processes.run(spec);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(trim_ascii(r->out), "found");

  spec.program = "corvantix-no-such-program";
  auto missing = processes.run(spec);
  ASSERT_FALSE(missing);
  // Error 2 is ERROR_FILE_NOT_FOUND.
  EXPECT_THAT(missing.error(), EndsWith(" (os error 2)"));
}

TEST(Win32Process, SystemProgramIsInTheSystemFolder) {
  testing::TempRoot root;
  const auto system32 = root.ctx().folders->path(KnownFolder::System32);
  ASSERT_TRUE(system32);
  EXPECT_EQ(root.ctx().processes->system_program("taskkill.exe"),
            winpath::join(*system32, "taskkill.exe"));
}

// Starts cvx_tree and returns the child with an open handle of its grandchild.
struct Tree {
  std::unique_ptr<ChildProcess> child;
  // An open handle keeps the process object alive after the process ends, so its id cannot pass to
  // another process and the wait is on the right one.
  UniqueHandle grandchild;
};

// ASSERT macros need a function returning void, so the result goes out through `tree`. A failed
// ASSERT ends only this function; callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
// well.
void start_tree(testing::TempRoot& root, Lines& out, Lines& err, Tree& tree,
                std::vector<std::string> args = {}) {
  auto child =
      root.ctx().processes->start(tool("cvx_tree", std::move(args)), out.handler(), err.handler());
  ASSERT_TRUE(child) << child.error();
  tree.child = std::move(*child);
  auto line = out.await_prefix("grandchild ");
  ASSERT_TRUE(line) << "no grandchild reported; stderr: " << ::testing::PrintToString(err.get());
  // "grandchild " is 11 characters long, so "grandchild 4120" leaves "4120" for the conversion.
  const DWORD pid = std::stoul(line->substr(11));
  // SYNCHRONIZE is the right that the wait in has_ended needs.
  tree.grandchild.reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  ASSERT_TRUE(tree.grandchild) << "grandchild " << pid;
}

// Gives false when the 30 seconds run out and also when the wait itself fails, for instance on a
// null handle.
bool has_ended(HANDLE process) {
  // Ending is asynchronous; the wait only guards against a hang.
  return WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
}

TEST(Win32Process, KillTreeEndsChildAndGrandchild) {
  struct Way {
    const char* name;
    std::function<bool(ProcessLauncher&, ChildProcess&)> kill;
  };
  const Way ways[] = {
      {"the child's kill_tree", [](ProcessLauncher&, ChildProcess& c) { return c.kill_tree(); }},
      {"the launcher's kill_tree by id",
       [](ProcessLauncher& l, ChildProcess& c) { return l.kill_tree(c.pid()); }},
      {"the snapshot walk alone",
       [](ProcessLauncher&, ChildProcess& c) {
         return terminate_tree_by_snapshot(c.pid(), nullptr);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Each way gets its own root and tree, because the one before has ended its processes.
    testing::TempRoot root;
    Lines out, err;
    Tree tree;
    ASSERT_NO_FATAL_FAILURE(start_tree(root, out, err, tree));
    EXPECT_TRUE(way.kill(*root.ctx().processes, *tree.child));
    EXPECT_TRUE(has_ended(tree.grandchild.get()));
    // The exit code must differ from 0, so that a killed child cannot pass for one that finished
    // normally.
    EXPECT_NE(tree.child->wait(), 0);
  }
}

TEST(Win32Process, KillTreeReachesAGrandchildWhoseParentHasEnded) {
  testing::TempRoot root;
  Lines out, err;
  Tree tree;
  ASSERT_NO_FATAL_FAILURE(start_tree(root, out, err, tree, {"--orphan"}));
  // The kill must not start before the helper reports this state, or it could still find the
  // grandchild's parent running and the test would show nothing new.
  ASSERT_TRUE(out.await_prefix("orphaned"));
  EXPECT_TRUE(tree.child->kill_tree());
  EXPECT_TRUE(has_ended(tree.grandchild.get()));
  EXPECT_NE(tree.child->wait(), 0);
  EXPECT_FALSE(tree.child->kill_tree());  // nothing is left
}

TEST(Win32Process, KillTreeOfAnUnknownProcessFails) {
  testing::TempRoot root;
  // Process ids are multiples of four; this one is never handed out.
  EXPECT_FALSE(root.ctx().processes->kill_tree(0xFFFFFFF1u));
}

}  // namespace
}  // namespace corvantix::platform::win32
