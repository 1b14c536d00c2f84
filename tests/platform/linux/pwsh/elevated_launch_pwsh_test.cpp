// The UAC launch script run by real PowerShell through the program's own runner:
// Start-Process is a stub, and the transcript reader decides from what the script prints.
#include <gtest/gtest.h>

#include "common/powershell_runner.h"
#include "core/text.h"
#include "elevated/launch_script.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix::elevated {
namespace {

// Checks both ends of the script: that the paths and the digest put into it arrive whole at
// Start-Process, and that what it prints leads to the right verdict. Each test first makes a
// RealPowerShell with its stubs, then composes and runs the script and hands the output line by
// line to a LaunchTranscript through decide(). The first test also reads the recorded calls; the
// second goes by the error text alone.
constexpr const char* kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A started worker: its id, its wait, its exit code.
constexpr std::string_view kStarted = R"ps(
New-Stub 'Start-Process' {
  $p = [pscustomobject]@{ Id = 4242; ExitCode = $global:StubExitCode }
  $p | Add-Member -MemberType ScriptMethod -Name WaitForExit -Value { }
  $p
}
)ps";

// An empty result means the worker ended well: "PID:4242" followed by "EXIT:0" gives none, while
// an exit code of 3 gives an error.
std::optional<ElevatedRunError> decide(const std::string& output) {
  LaunchTranscript transcript;
  for (const std::string& line : split_collect(output, '\n')) transcript.add_line(line);
  return transcript.decision();
}

TEST(PwshElevatedLaunch, HostilePathsReachStartProcessWhole) {
  testing::TempRoot root;
  testing::RealPowerShell pwsh{root,
                               std::string("$global:StubExitCode = 0\n") + std::string(kStarted)};
  if (!pwsh.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  for (const std::string& value : testing::hostile_values()) {
    // A Windows path holds no double quote or line break.
    if (value.find_first_of("\"\n") != std::string::npos) continue;
    SCOPED_TRACE(value);
    const std::string exe = "C:\\Users\\" + value + "\\corvantix.exe";
    const std::string task = "C:\\Users\\" + value + "\\Temp\\corvantix-elev-1.json";
    // One RealPowerShell serves the whole loop and its record keeps growing, so the count taken
    // here shows that this run added exactly one call, the one at the back.
    const std::size_t before = pwsh.calls_of("Start-Process").size();
    const std::string output =
        run_powershell(root.ctx(), compose_launch_script(exe, task, kDigest));
    EXPECT_EQ(output, "PID:4242\nEXIT:0");
    EXPECT_FALSE(decide(output));
    const auto calls = pwsh.calls_of("Start-Process");
    ASSERT_EQ(calls.size(), before + 1);
    const wire::Json& args = calls.back()["args"];
    EXPECT_EQ(args[0], "-FilePath");
    EXPECT_EQ(args[1], exe);
    EXPECT_EQ(args[2], "-ArgumentList");
    // The record lists the argument list's elements in its place.
    EXPECT_EQ(args[3], "--elevated-worker");
    // Start-Process joins the argument list with blanks and adds no quotes, so the script must
    // quote the task path itself; the program path has its own parameter and stays bare.
    EXPECT_EQ(args[4], "\"" + task + "\"");
    EXPECT_EQ(args[5], kDigest);
    EXPECT_EQ(args[6], "-Verb");
    EXPECT_EQ(args[7], "RunAs");
  }
  // Looked up once for the calls of all values: a record here would mean that part of a path had
  // run as a command.
  EXPECT_EQ(pwsh.calls_of("Invoke-Breakout").size(), 0u);
  EXPECT_EQ(pwsh.errors(), "");
}

TEST(PwshElevatedLaunch, EachEndOfTheWorkerGivesItsOutcome) {
  struct Case {
    const char* label;
    std::string stubs;
    std::string outcome;
  } cases[] = {
      {"ended with 3", "$global:StubExitCode = 3\n" + std::string(kStarted),
       "Elevated worker exited with code 3"},
      {"a declined prompt",
       "New-Stub 'Start-Process' { throw [System.ComponentModel.Win32Exception]::new(1223, "
       "'The operation was canceled by the user.') }\n",
       "Elevation cancelled (UAC declined)"},
      {"no such program",
       "New-Stub 'Start-Process' { throw [System.InvalidOperationException]::new('This command "
       "cannot be run.', [System.ComponentModel.Win32Exception]::new(2, 'not found')) }\n",
       "Failed to launch elevated worker: This command cannot be run."},
  };
  // The declined prompt is a Win32Exception with code 1223. The last case has code 2 as an inner
  // exception, and the outcome shows the outer message, not "not found".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempRoot root;
    testing::RealPowerShell pwsh{root, c.stubs};
    if (!pwsh.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
    const std::string output =
        run_powershell(root.ctx(), compose_launch_script("C:\\c.exe", "C:\\Temp\\t.json", kDigest));
    const auto decision = decide(output);
    // Must stop the test on an empty decision, as the next line dereferences it.
    ASSERT_TRUE(decision) << output;
    EXPECT_EQ(format_elevated_run_error(*decision), c.outcome) << output;
  }
}

}  // namespace
}  // namespace corvantix::elevated
