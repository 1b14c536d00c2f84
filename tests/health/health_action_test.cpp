// Health actions: the accepted URIs and shell targets byte for byte, what each starts,
// and the elevated road for the disk check and the restart.
#include "health/health_action.h"

#include <gtest/gtest.h>

#include "cleanup/cleanup_fixture.h"
#include "common/fake_ports.h"
#include "support/temp_root.h"

namespace corvantix::health {
namespace {

using elevated::ElevatedRunError;
using elevated::ElevatedRunResult;
using elevated::ElevatedTask;

// Expected programs are spelled with their full folder, so a test fails if an action starts a bare
// name that Windows would have to look up.
const std::string kSys = "C:\\Windows\\System32\\";
// This is the form the disk health card puts in its action: 32 characters, with the letter at
// index 30 and the colon last. The quoted pair after start is the window title, which start takes
// from its first quoted argument.
const std::string kDiskD = "cmd /c start \"\" cmd /k chkdsk D:";
// The accepted text must match the restart card's target byte for byte, so a change to the delay
// or the message has to be made on both sides.
const std::string kRestart = "shutdown /r /t 60 /c \"Corvantix: restart in 60s\"";

// Holds copies of what the recording doubles saw, because the doubles themselves are gone once act
// returns.
struct Outcome {
  // Empty means the action went through; otherwise it holds the refusal or the error text.
  std::optional<std::string> answer;
  std::vector<testing::ShellCall> opened;
  std::vector<platform::ProcessSpec> started;
  // Stays empty when the elevated runner was not called, which is how the tests tell a direct
  // start from a handover.
  std::vector<ElevatedTask> handed_over;
  std::string windows;  // the Windows folder the environment names
};

// Runs one action against fresh doubles and gathers its effects. The default worker reports one
// successful result and no error, so callers that expect no handover can leave it out.
Outcome act(std::string_view kind, std::string_view target, bool elevated,
            ElevatedRunResult worker = {{{true, "Spawned"}}, std::nullopt}) {
  testing::TempRoot root;
  auto launcher = std::make_unique<testing::RecordingLauncher>();
  // Taken before the launcher is moved into the context. Moving the unique_ptr leaves the object
  // where it is, so this reference stays valid for as long as root lives.
  const testing::RecordingLauncher& seen = *launcher;
  root.ctx().processes = std::move(launcher);
  testing::RecordingShell shell;
  Outcome out;
  const HealthActionPorts ports{root.ctx(), shell, [elevated] { return elevated; },
                                [&](std::vector<ElevatedTask> tasks) {
                                  out.handed_over = std::move(tasks);
                                  return worker;
                                }};
  // Read from the same environment the action gets, so the expected working folder follows the
  // test setup instead of the machine.
  out.windows = root.ctx().env->get("SystemRoot").value_or("C:\\Windows");
  out.answer = run_health_action(ports, kind, target);
  out.opened = shell.calls();
  out.started = seen.started();
  return out;
}

// URIs are matched by a case-sensitive prefix and shell targets by their whole text. So
// "ms-settings:storagesense" passes on its prefix, while the restart command with " & calc" behind
// it is refused. The refusal repeats the target unchanged, which also shows that nothing was
// trimmed or normalised.
TEST(HealthAction, AcceptsExactlyTheListedTargetsAndRefusesTheRest) {
  struct Case {
    const char* rule;
    std::string kind, target;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"the prefix alone", "uri", "ms-settings:", std::nullopt},
      {"a page of Settings", "uri", "ms-settings:storagesense", std::nullopt},
      {"each other prefix", "uri", "ms-availablenetworks:", std::nullopt},
      {"", "uri", "ms-defender:", std::nullopt},
      {"", "uri", "windowsdefender:", std::nullopt},
      {"", "uri", "windowsupdate:", std::nullopt},
      {"", "uri", "ms-clock:", std::nullopt},
      {"the prefix in upper case", "uri", "MS-SETTINGS:", "rejected URI scheme: MS-SETTINGS:"},
      {"an empty target", "uri", "", "rejected URI scheme: "},
      {"another scheme", "uri", "file:C:\\x.exe", "rejected URI scheme: file:C:\\x.exe"},
      {"taskmgr", "shell", "taskmgr", std::nullopt},
      {"taskmgr.exe is not the accepted form", "shell", "taskmgr.exe",
       "rejected shell target: taskmgr.exe"},
      {"perfmon /rel", "shell", "perfmon.exe /rel", std::nullopt},
      {"two spaces before /rel", "shell", "perfmon.exe  /rel",
       "rejected shell target: perfmon.exe  /rel"},
      {"the disk check of D", "shell", kDiskD, std::nullopt},
      {"a lower-case letter", "shell", "cmd /c start \"\" cmd /k chkdsk d:",
       "rejected shell target: cmd /c start \"\" cmd /k chkdsk d:"},
      {"two letters (33 characters)", "shell", "cmd /c start \"\" cmd /k chkdsk DE:",
       "rejected shell target: cmd /c start \"\" cmd /k chkdsk DE:"},
      {"no colon (31 characters)", "shell", "cmd /c start \"\" cmd /k chkdsk D",
       "rejected shell target: cmd /c start \"\" cmd /k chkdsk D"},
      {"the restart", "shell", kRestart, std::nullopt},
      {"the restart with more", "shell", kRestart + " & calc",
       "rejected shell target: " + kRestart + " & calc"},
      {"kind in upper case", "URI", "ms-settings:", "unknown action kind: URI"},
      {"another kind", "run", "taskmgr", "unknown action kind: run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + c.target);
    // Elevated, so an accepted disk check or restart starts here and is counted below instead of
    // going to the worker.
    const Outcome out = act(c.kind, c.target, true);
    EXPECT_EQ(out.answer, c.refusal);
    // Counts both ways out together: an accepted target must cause exactly one open or start, and
    // a refused one none.
    const std::size_t did = out.opened.size() + out.started.size();
    EXPECT_EQ(did, c.refusal ? 0u : 1u);
  }
}

TEST(HealthAction, EachShellTargetStartsItsProgramByFullPathInTheWindowsFolder) {
  struct Case {
    std::string target, program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"taskmgr", kSys + "taskmgr.exe", {}},
      {"perfmon.exe", kSys + "perfmon.exe", {}},
      {"perfmon.exe /rel", kSys + "cmd.exe", {"/c", "start", "", kSys + "perfmon.exe", "/rel"}},
      {"eventvwr.msc", kSys + "cmd.exe", {"/c", "start", "", kSys + "eventvwr.msc"}},
      {"devmgmt.msc", kSys + "cmd.exe", {"/c", "start", "", kSys + "devmgmt.msc"}},
      {kDiskD,
       kSys + "cmd.exe",
       {"/c", "start", "", kSys + "cmd.exe", "/k", kSys + "chkdsk.exe", "D:"}},
      {kRestart, kSys + "shutdown.exe", {"/r", "/t", "60", "/c", "Corvantix: restart in 60s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Outcome out = act("shell", c.target, true);
    EXPECT_EQ(out.answer, std::nullopt);
    // Must stop here on a wrong count, since the next lines index the first entry.
    ASSERT_EQ(out.started.size(), 1u);
    EXPECT_EQ(out.started[0].program, c.program);
    EXPECT_EQ(out.started[0].args, c.args);
    EXPECT_EQ(out.started[0].working_dir, out.windows);
    EXPECT_TRUE(out.handed_over.empty());
  }
}

// The target reaches the shell's open as one string, with no command line between them, so "&" and
// ">" stay plain characters. The process is not elevated here, yet a URI still opens directly.
TEST(HealthAction, AUriGoesWholeToTheShellsOpen) {
  const Outcome out = act("uri", "ms-settings:x&echo x>C:\\marker", false);
  EXPECT_EQ(out.answer, std::nullopt);
  EXPECT_EQ(out.opened,
            (std::vector<testing::ShellCall>{{"uri", "ms-settings:x&echo x>C:\\marker"}}));
  EXPECT_TRUE(out.started.empty());
}

// Success is an empty answer, and the three failures are told apart: the run's own error, such as
// a declined prompt, the text of a failed result, and a fixed message when the worker returns
// neither a result nor an error.
TEST(HealthAction, NotElevatedTheDiskCheckAndTheRestartGoToTheWorker) {
  struct Case {
    const char* rule;
    std::string target;
    ElevatedRunResult worker;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"the worker started it",
       kDiskD,
       {{{true, "Spawned: " + kDiskD}}, std::nullopt},
       std::nullopt},
      {"the prompt declined",
       kRestart,
       {{}, ElevatedRunError::user_declined()},
       "Elevation cancelled (UAC declined)"},
      {"the worker could not start it",
       kDiskD,
       {{{false, "Failed to spawn '" + kDiskD + "': Access is denied."}}, std::nullopt},
       "Failed to spawn '" + kDiskD + "': Access is denied."},
      {"no result at all", kRestart, {{}, std::nullopt}, "Empty elevated result"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const Outcome out = act("shell", c.target, false, c.worker);
    EXPECT_EQ(out.answer, c.answer);
    // Holds for the failing rows too: after a declined prompt there is no second try without
    // elevation.
    EXPECT_TRUE(out.started.empty());
    ASSERT_EQ(out.handed_over.size(), 1u);
    // The task carries the accepted text itself, not the program and arguments it stands for.
    EXPECT_EQ(out.handed_over[0], ElevatedTask(elevated::RunHealthShell{c.target}));
  }
  // The tools that need no rights never ask for them.
  const Outcome tool = act("shell", "taskmgr", false);
  EXPECT_TRUE(tool.handed_over.empty());
  EXPECT_EQ(tool.started.size(), 1u);
}

// The launcher and the shell fail with different texts, so each answer also proves which of the
// two was used. The text comes back as it is, without a prefix.
TEST(HealthAction, AFailedStartOrOpenIsTheSystemsText) {
  testing::TempRoot root;
  root.ctx().processes = std::make_unique<testing::RecordingLauncher>("Access is denied.");
  testing::RecordingShell shell("No application is associated with the specified file.");
  const HealthActionPorts ports{root.ctx(), shell, [] { return true; },
                                [](std::vector<ElevatedTask>) { return ElevatedRunResult{}; }};
  EXPECT_EQ(run_health_action(ports, "shell", "perfmon.exe"), "Access is denied.");
  EXPECT_EQ(run_health_action(ports, "uri", "ms-clock:"),
            "No application is associated with the specified file.");
}

}  // namespace
}  // namespace corvantix::health
