// Crash reports: the entries the hook writes, panics raised through our helper, and
// whole crashes of a child process that land in its log with exit code 101.
#include "common/panic_log_hook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "support/temp_root.h"
#include "support/test_paths.h"

namespace corvantix {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kDisabledNote =
    "disabled backtrace (set CORVANTIX_BACKTRACE=1 to capture one)";

// The colon after the column appears only when a message follows. An empty message therefore still
// gives the colon and a line break, which tells it apart from no message at all.
TEST(PanicReport, AddsTheMessageOnItsOwnLineOnlyWhenThereIsOne) {
  struct Case {
    PanicInfo info;
    std::string report;
  } cases[] = {
      {{"src/a.cpp", 12, 7, "boom"}, "panicked at src/a.cpp:12:7:\nboom"},
      {{"src/a.cpp", 12, 7, std::nullopt}, "panicked at src/a.cpp:12:7"},
      {{"b.cpp", 1, 1, "two\nlines"}, "panicked at b.cpp:1:1:\ntwo\nlines"},
      {{"b.cpp", 1, 1, ""}, "panicked at b.cpp:1:1:\n"},  // an empty text is still a text
  };
  for (const auto& c : cases) EXPECT_EQ(panic_report(c.info), c.report);
}

TEST(WritePanicLogEntries, WritesThePanicAndBacktraceEntriesWithOneTime) {
  testing::TempRoot root;
  // 45'600'000 ns is 45.6 ms, cut to .045 in both stamps; the earlier line in the file has to stay
  // in front of them.
  root.ctx().clock = std::make_unique<testing::FixedClock>(testing::sample_instant(45'600'000));
  root.write("headless.log", "[2024-03-05 07:00:00.000] [headless] starting\n");
  write_panic_log_entries(root.ctx(), root.path("headless.log"), {"src/x.cpp", 3, 9, "bad state"},
                          "  0: frame one\n  1: frame two");
  EXPECT_EQ(root.read("headless.log"),
            "[2024-03-05 07:00:00.000] [headless] starting\n"
            "[2024-03-05 07:08:09.045] PANIC: panicked at src/x.cpp:3:9:\nbad state\n"
            "[2024-03-05 07:08:09.045] BACKTRACE:\n  0: frame one\n  1: frame two\n");
}

// Unlike append_log_line, the entries are not echoed to standard error when the file cannot be
// opened, and the missing folder is not created.
TEST(WritePanicLogEntries, WritesNothingWhenTheLogCannotBeOpened) {
  testing::TempRoot root;
  ::testing::internal::CaptureStderr();
  write_panic_log_entries(root.ctx(), root.path("missing\\headless.log"), {"f", 1, 1, "m"}, "b");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // not echoed either
  EXPECT_FALSE(root.ctx().fs->exists(root.path("missing")));
}

// Both "0" and an empty value count as switched off, the same as a variable that is not set.
TEST(PanicBacktraceText, IsANoteUnlessSwitchedOn) {
  struct Case {
    std::map<std::string, std::string> env;
    bool captured;
  } cases[] = {
      {{}, false},
      {{{"CORVANTIX_BACKTRACE", "0"}}, false},
      {{{"CORVANTIX_BACKTRACE", ""}}, false},
      {{{"CORVANTIX_BACKTRACE", "1"}}, true},
  };
  for (const auto& c : cases) {
    platform::Context ctx;
    ctx.env = std::make_unique<testing::ExactEnvironment>(c.env);
    const std::string text = panic_backtrace_text(ctx);
    if (c.captured) {
      EXPECT_NE(text, kDisabledNote);
      EXPECT_FALSE(text.empty());
    } else {
      EXPECT_EQ(text, kDisabledNote);
    }
  }
}

// Restores the process-wide panic hook around a test.
class PanicHookTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = panic_hook(); }
  // Runs after a failed test too, so a hook set in one test cannot leak into the next.
  void TearDown() override { set_panic_hook(previous_); }
  // Static, so that the hook lambda can reach it without a capture. It therefore outlives each
  // test and has to be cleared before use.
  static inline std::vector<PanicInfo> seen_;

 private:
  PanicHook previous_ = nullptr;
};

TEST_F(PanicHookTest, PanicReportsItsCallerToTheHookThenThrows) {
  seen_.clear();
  set_panic_hook([](const PanicInfo& info) { seen_.push_back(info); });
  // Counts from this line down to the panic call, so the distance between the two has to stay as
  // it is.
  const unsigned line = __LINE__ + 2;
  try {
    panic("out of order");
    // Reached only if panic comes back without throwing, which it must never do.
    FAIL() << "panic returned";
  } catch (const Panic& p) {
    EXPECT_TRUE(p.reported());
    EXPECT_EQ(p.info().line, line);
    EXPECT_STREQ(p.what(), "out of order");
  }
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_THAT(seen_[0].file, ::testing::EndsWith("panic_log_hook_test.cpp"));
  EXPECT_EQ(seen_[0].line, line);
  // The exact column depends on the compiler, so the test asks only that one was recorded.
  EXPECT_GT(seen_[0].column, 0u);
  EXPECT_EQ(seen_[0].message, "out of order");
}

// The exception still carries the full details; reported() is what tells a handler that no hook
// has seen them.
TEST_F(PanicHookTest, WithoutAHookThePanicIsOnlyThrown) {
  set_panic_hook(nullptr);
  try {
    panic("nobody listens");
    FAIL() << "panic returned";
  } catch (const Panic& p) {
    EXPECT_FALSE(p.reported());
    EXPECT_EQ(p.info().message, "nobody listens");
  }
}

// The helper program of tests/tools, by a Windows path the process port can start
// in both builds ("Z:" is the host's root on Linux and under Wine).
std::string crash_child_program() {
  std::string dir = ::corvantix::testing::test_bin_dir();
  // A path such as /build/tests becomes Z:\build\tests, while one that already starts with a drive
  // letter is left alone.
  if (!dir.empty() && dir.front() == '/') dir = "Z:" + winpath::to_backslashes(dir);
#ifdef _WIN32
  return winpath::join(dir, "crash_child.exe");
#else
  return winpath::join(dir, "crash_child");
#endif
}

struct ChildRun {
  // Stays at -1 when the child could not be started, a value that cannot be mistaken for the
  // expected crash code.
  int exit_code = -1;
  std::string log;
};

// Runs the helper once in the given mode and hands back its exit code and the log it wrote. The
// log path is passed as an argument, so child and test use the same file.
ChildRun run_crash_child(testing::TempRoot& root, const std::string& mode, bool backtrace) {
  platform::ProcessSpec spec;
  spec.program = crash_child_program();
  spec.args = {mode, root.path("headless.log")};
  // On Linux the child must map C: onto the same stand-in root.
  if (!root.host_root().empty()) spec.env.emplace_back("CORVANTIX_WINROOT", root.host_root());
  spec.env.emplace_back("CORVANTIX_BACKTRACE",
                        backtrace ? std::optional<std::string>("1") : std::nullopt);
  auto out = root.ctx().processes->run(spec);
  EXPECT_TRUE(out) << out.error();
  ChildRun run;
  if (!out) return run;
  run.exit_code = out->exit_code;
  // A log that cannot be read leaves the text empty, and the caller's pattern then fails to match.
  auto log = root.ctx().fs->read_file(root.path("headless.log"));
  if (log) run.log = *log;
  return run;
}

// `text` as a regular expression that matches only itself.
std::string literally(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  // In the replacement, $& stands for the matched character, so "a.b" becomes "a\.b". The note
  // about the switched-off backtrace needs this for its parentheses.
  return std::regex_replace(text, special, R"(\$&)");
}

// Matches a stamp with its brackets and the space after them, 26 characters in all.
const std::string kStamp =
    R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\] )";

TEST(CrashChild, CrashesLandInTheLogAndEndTheProcessWith101) {
#ifdef _WIN32
  const std::string fault = "unhandled exception 0xC0000005";
#else
  const std::string fault = "fatal signal SIGSEGV";
#endif
  // The expected place depends on how the child dies. A panic names its caller in the helper
  // program, a foreign exception names the hook's own source file, and a fault has no place, so it
  // reads <unknown>:0:0. A thrown int has no text, so its report ends without the colon.
  struct Case {
    std::string mode;
    std::string report;  // regular expression of the PANIC entry's report
  } cases[] = {
      {"panic", R"(panicked at [^\n]*crash_child\.cpp:[0-9]+:[0-9]+:\nchild crashed\nsecond line)"},
      {"throw-int", R"(panicked at [^\n]*panic_log_hook\.cpp:[0-9]+:[0-9]+)"},
      {"throw-error", R"(panicked at [^\n]*panic_log_hook\.cpp:[0-9]+:[0-9]+:\nforeign failure)"},
      {"fault", literally("panicked at <unknown>:0:0:\n" + fault)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // A new root for each mode keeps the entries of one crash out of the log of the next.
    testing::TempRoot root;
    ChildRun run = run_crash_child(root, c.mode, /*backtrace=*/false);
    EXPECT_EQ(run.exit_code, kCrashExitCode);
    // regex_match has to cover the whole log, so the child may write exactly these two entries,
    // with nothing before, between or after them.
    const std::regex entries(kStamp + "PANIC: " + c.report + "\n" + kStamp + "BACKTRACE:\n" +
                             literally(kDisabledNote) + "\n");
    EXPECT_TRUE(std::regex_match(run.log, entries)) << run.log;
  }
}

TEST(CrashChild, BothEntriesCarryTheSameTime) {
  testing::TempRoot root;
  ChildRun run = run_crash_child(root, "panic", /*backtrace=*/false);
  // Without this check a short log would give a cut-off stamp, and the comparison would then fail
  // with a misleading text.
  ASSERT_GE(run.log.size(), 26u);
  // The stamp takes 26 characters: 23 for the date and time, two brackets and one space. The line
  // break put in front of it below makes sure the second entry starts its own line.
  const std::string stamp = run.log.substr(0, 26);
  EXPECT_THAT(run.log, HasSubstr("\n" + stamp + "BACKTRACE:\n"));
}

TEST(CrashChild, CapturesTheBacktraceWhenSwitchedOn) {
  testing::TempRoot root;
  ChildRun run = run_crash_child(root, "panic", /*backtrace=*/true);
  EXPECT_EQ(run.exit_code, kCrashExitCode);
  const size_t at = run.log.find("BACKTRACE:\n");
  ASSERT_NE(at, std::string::npos) << run.log;
  // Skips the 11 characters of "BACKTRACE:" and its line break, which leaves only the frames.
  const std::string backtrace = run.log.substr(at + 11);
  EXPECT_THAT(backtrace, Not(StartsWith(kDisabledNote)));
  // At least one frame is needed, and the rest of the log must consist of nothing but lines like "
  // 0: frame one", each closed by a line break.
  EXPECT_TRUE(std::regex_match(backtrace, std::regex(R"((  [0-9]+: [^\n]+\n)+)"))) << backtrace;
}

}  // namespace
}  // namespace corvantix
