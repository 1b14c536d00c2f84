// The probe runner against a fake Windows PowerShell put where the stand-in's System32
// would hold the real one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "health/probe_runner.h"
#include "platform/linux/standin.h"
#include "support/temp_root.h"
#include "support/test_paths.h"

namespace corvantix::health {
namespace {

// Runs probe scripts through a fake shell copied to this path in a temporary root, and checks what
// the runner makes of the result. An answer is the trimmed output of a script that ended well; a
// failed start, a bad exit code, undecodable output or a timeout gives nullopt. The timeout test
// also reads two process ids from a file the script names and watches /proc until both processes
// are gone.
const std::string kPowerShell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

// A missing stat file means the process is gone, and state Z means it is dead but not yet reaped.
// The state letter stands two places after the last ')': in "42 (sh) Z 1" that is index 6, so the
// letter is at 8. The last one is searched for because a process name may itself contain
// parentheses.
bool alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) return false;
  size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'Z';
}

// A guard against a hang, not a measure: a killed process dies at once.
bool dies(int pid) {
  // Polls for at most 1000 × 10 ms, about ten seconds.
  for (int i = 0; i < 1000 && alive(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !alive(pid);
}

class ProbeRunner : public ::testing::Test {
 protected:
  std::string host(const std::string& windows_path) {
    return platform::linux_standin::to_host(root_.host_root(), windows_path);
  }
  // Must run before a script that is meant to start; a test that leaves it out has no PowerShell.
  void install_fake_powershell() {
    std::filesystem::create_directories(std::filesystem::path(host(kPowerShell)).parent_path());
    std::filesystem::copy_file(::corvantix::testing::test_bin_dir() + "/fake_probe_shell",
                               host(kPowerShell));
  }
  testing::TempRoot root_;
};

TEST_F(ProbeRunner, GivesTheTrimmedOutputOfAScriptThatEndsWellAndNothingOtherwise) {
  install_fake_powershell();
  struct Case {
    const char* rule;
    std::string script;
    std::optional<std::string> answer;
  };
  // Empty output of a good run is an empty string, not nullopt, so callers can tell it from a
  // failure. Exit code 3 discards the output already printed, and CRLF inside the text becomes LF.
  const Case cases[] = {
      {"plain output, trimmed", "  \nPD|0/2||C  \n\n", "PD|0/2||C"},
      {"one byte-order mark removed", "#bom\nMPSTATUS|1|3|", "MPSTATUS|1|3|"},
      {"standard error thrown away", "#stderr Get-PnpDevice failed\n0|", "0|"},
      {"JSON over several lines stays whole", "[{\"letter\":\"C:\",\r\n\"usedPct\":40}]",
       "[{\"letter\":\"C:\",\n\"usedPct\":40}]"},
      {"output that is not UTF-8", "#hex 5a6569743dff", std::nullopt},
      {"exit code 3", "12|1\n#exit 3", std::nullopt},
      {"empty output", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_probe_script(root_.ctx(), c.script), c.answer) << c.rule;
  }
}

TEST_F(ProbeRunner, AScriptPastTheLimitIsKilledWithItsChildAndGivesNothing) {
  install_fake_powershell();
  const std::string pids = root_.host_root() + "/pids.txt";
  // "early" is printed before the hang, so a nullopt shows that partial output is dropped at the
  // two-second limit.
  EXPECT_EQ(run_probe_script(root_.ctx(), "early\n#hang " + pids, std::chrono::seconds(2)),
            std::nullopt);
  int shell = 0, grandchild = 0;
  std::ifstream(pids) >> shell >> grandchild;
  // An id that could not be read stays 0. There is no /proc/0, so dies(0) would be true and prove
  // nothing.
  ASSERT_GT(shell, 0);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(dies(shell));
  EXPECT_TRUE(dies(grandchild));
}

TEST_F(ProbeRunner, WithoutPowerShellEveryScriptGivesNothing) {
  EXPECT_EQ(run_probe_script(root_.ctx(), "0|"), std::nullopt);
}

}  // namespace
}  // namespace corvantix::health
