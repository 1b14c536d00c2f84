// Single and bulk removals over a fake machine: the Store batch in one worker call, the
// makers' programs one by one, the cancel flag, the messages, and the audit lines.
#include "bloatware/bloatware_removal.h"

#include <gtest/gtest.h>

#include "bloatware/fake_machine.h"
#include "cleanup/audit_log.h"
#include "support/temp_root.h"

namespace corvantix::bloatware {
namespace {

using testing::FakeBloatwareMachine;
using testing::installed_program;

// Checks removals on a fake machine whose ports record each script, uninstaller launch and worker
// batch, so a test can assert the route taken as well as the answer. The removal tests fill the
// machine, call through its ports and flatten the results into one line per id, which lets a
// single string comparison cover order, outcome and message. Cancelling goes through a free
// function that takes no machine, so that flag is shared by the runs in this process. The audit
// tests instead hand ready-made results to the finishing functions and read the log back from a
// temporary root.
std::string shown(const std::vector<BloatwareRemoval>& results) {
  std::string out;
  for (const BloatwareRemoval& r : results) {
    out += r.id + (r.ok ? " ok: " : " failed: ") + r.message + "\n";
  }
  return out;
}

// The catalogue identifies a maker's program by a name fragment, here 'Norton', so several
// installed programs can fit it. A removal goes ahead only with exactly one match, and the refusal
// lists the candidates in the message.
TEST(BloatwareRemoveOne, NortonNeedsExactlyOneMatchingProgram) {
  struct Case {
    const char* rule;
    std::vector<std::string> programs;
    std::string expected;
    std::vector<std::string> launched;
  };
  const Case cases[] = {
      {"one match: its uninstaller, quiet form preferred",
       {"Adobe Reader", "Norton 360"},
       "oem.norton.security ok: Uninstaller launched\n",
       {"Norton 360 (quiet)"}},
      {"two matches: refused, nothing launched",
       {"Norton 360", "Norton Password Manager"},
       "oem.norton.security failed: several installed programs match 'Norton': Norton 360, "
       "Norton Password Manager\n",
       {}},
      {"no match", {"Adobe Reader"}, "oem.norton.security failed: not installed\n", {}},
  };
  for (const Case& c : cases) {
    FakeBloatwareMachine machine;
    for (const std::string& name : c.programs) machine.programs.push_back(installed_program(name));
    EXPECT_EQ(shown({remove_bloatware(machine.ports(), "oem.norton.security")}), c.expected)
        << c.rule;
    // An empty list in the last two cases proves that the match count is settled before anything
    // is launched. The worker stays unused because makers' programs do not go through it.
    EXPECT_EQ(machine.launched, c.launched) << c.rule;
    EXPECT_TRUE(machine.worker_batches.empty()) << c.rule;
  }
}

TEST(BloatwareRemoveOne, TheLaunchOutcomeBecomesTheMessage) {
  struct Case {
    const char* rule;
    apps::UninstallResult launch;
    std::string expected;
  };
  // The third member of the launch result is an optional reason. When it is present it becomes the
  // message word for word, and when it is absent a failed launch gets the fixed text instead.
  const Case cases[] = {
      {"a refusal text",
       {"x", false, std::string(apps::kNoUninstallCommand), ""},
       "oem.hp.jumpstart failed: No uninstall command available\n"},
      {"not started without a reason",
       {"x", false, std::nullopt, "u.exe"},
       "oem.hp.jumpstart failed: Failed to launch uninstaller\n"},
  };
  for (const Case& c : cases) {
    FakeBloatwareMachine machine;
    machine.programs = {installed_program("HP JumpStart Launch")};
    RemovalPorts ports = machine.ports();
    // This replaces the fake's own launch port, which would report success. The lambda holds the
    // case by reference, which works because the ports do not outlive the loop pass.
    ports.launch = [&c](const apps::InstalledApp&, bool) { return c.launch; };
    EXPECT_EQ(shown({remove_bloatware(ports, "oem.hp.jumpstart")}), c.expected) << c.rule;
  }
}

TEST(BloatwareRemoveOne, StorePackagesGoThroughTheWorkerUnlessElevated) {
  struct Case {
    const char* rule;
    bool elevated;
    // A null worker keeps the fake's default, which runs the removal of each id in this process
    // and so gives the same text as the elevated route.
    std::function<elevated::ElevatedRunResult(const std::vector<std::string>&)> worker;
    std::string output;
    std::string expected;
    // The first two cases give the same message, so only this count tells whether the removal went
    // through the worker or ran here.
    std::size_t worker_calls;
  };
  // The whole line is expected as the message, its "ERR: " prefix included.
  const std::string err = "ERR: Deployment failed with HRESULT: 0x80073CFA";
  const Case cases[] = {
      {"not elevated: one task, the worker's answer", false, nullptr, "OK", "ms.tips ok: Removed\n",
       1},
      {"elevated: in this process", true, nullptr, "OK", "ms.tips ok: Removed\n", 0},
      {"the script's error line is the message", true, nullptr, err,
       "ms.tips failed: " + err + "\n", 0},
      {"no output (PowerShell cannot start) fails with the empty text", true, nullptr, "",
       "ms.tips failed: \n", 0},
      {"a declined prompt", false,
       [](const std::vector<std::string>&) {
         // The results are empty and the run carries an error, so the message has to come from
         // that error. The next case has neither results nor an error and needs a text of its own.
         return elevated::ElevatedRunResult{{}, elevated::ElevatedRunError::user_declined()};
       },
       "OK", "ms.tips failed: Elevation cancelled (UAC declined)\n", 1},
      {"a worker without results", false,
       [](const std::vector<std::string>&) { return elevated::ElevatedRunResult{}; }, "OK",
       "ms.tips failed: Empty elevated result\n", 1},
  };
  for (const Case& c : cases) {
    FakeBloatwareMachine machine;
    machine.elevated = c.elevated;
    machine.worker = c.worker;
    // The fake looks for this family name in the -eq comparison of the script it is given, so the
    // output answers the removal script of ms.tips and not the listing script.
    machine.output_for["Microsoft.Getstarted_8wekyb3d8bbwe"] = c.output;
    EXPECT_EQ(shown({remove_bloatware(machine.ports(), "ms.tips")}), c.expected) << c.rule;
    EXPECT_EQ(machine.worker_batches.size(), c.worker_calls) << c.rule;
  }
}

// The function the worker runs looks the id up again by itself and takes only the state sources,
// so it does not depend on its caller having filtered the ids.
TEST(BloatwareRemoveOne, TheWorkersOwnChecksRefuseWhatIsNotAStorePackage) {
  FakeBloatwareMachine machine;
  EXPECT_EQ(remove_appx_all_users(machine.sources(), "ms.nope"),
            (elevated::ElevatedResult{false, "Unknown bloatware id 'ms.nope'"}));
  EXPECT_EQ(
      remove_appx_all_users(machine.sources(), "oem.lenovo.now"),
      (elevated::ElevatedResult{false, "Bloatware id 'oem.lenovo.now' is not an AppX package"}));
  // The same unknown id has another wording here, since the request is refused before the worker's
  // function is reached.
  EXPECT_EQ(shown({remove_bloatware(machine.ports(), "ms.nope")}), "ms.nope failed: unknown id\n");
}

TEST(BloatwareBulk, ResultsInRequestOrderAfterOneStoreBatch) {
  struct Case {
    const char* rule;
    std::vector<std::string> ids;
    std::function<elevated::ElevatedRunResult(const std::vector<std::string>&)> worker;
    // Each inner list is one worker call. Its ids are in byte order without repeats, so a request
    // for ms.tips, ms.maps, ms.tips becomes ms.maps, ms.tips. An empty outer list means the worker
    // was not called at all.
    std::vector<std::vector<std::string>> batches;
    std::string expected;
  };
  // Builds a worker that ignores the batch and gives fixed results, so their number can differ
  // from the number of ids. The results are captured by copy because the worker runs long after
  // this call has returned.
  const auto answers = [](std::vector<elevated::ElevatedResult> results) {
    return [results](const std::vector<std::string>&) {
      return elevated::ElevatedRunResult{results, std::nullopt};
    };
  };
  // Worker results are matched to ids by position in the sorted batch, not in the request. With
  // the batch ms.camera, ms.maps, ms.tips and a single result, ms.camera gets it although it was
  // requested last, and the other two have no outcome.
  const Case cases[] = {
      {"a repeated Store id is one task with the same outcome at both places",
       {"ms.tips", "ms.maps", "ms.tips"},
       nullptr,
       {{"ms.maps", "ms.tips"}},
       "ms.tips ok: Removed\nms.maps failed: ERR: in use\nms.tips ok: Removed\n"},
      {"an unknown id does not disturb the others",
       {"ms.nope", "ms.tips", "oem.lenovo.now"},
       nullptr,
       {{"ms.tips"}},
       "ms.nope failed: unknown id\nms.tips ok: Removed\noem.lenovo.now ok: Uninstaller "
       "launched\n"},
      {"makers' programs only: no worker, no prompt",
       {"oem.lenovo.now", "oem.hp.jumpstart"},
       nullptr,
       {},
       "oem.lenovo.now ok: Uninstaller launched\noem.hp.jumpstart failed: not installed\n"},
      {"results short of the batch leave the last ids without an outcome",
       {"ms.tips", "ms.maps", "ms.camera"},
       answers({{true, "Removed"}}),
       {{"ms.camera", "ms.maps", "ms.tips"}},
       "ms.tips failed: no result from elevated batch\nms.maps failed: no result from elevated "
       "batch\nms.camera ok: Removed\n"},
      {"surplus results are dropped",
       {"ms.tips"},
       answers({{false, "ERR: x"}, {true, "Removed"}}),
       {{"ms.tips"}},
       "ms.tips failed: ERR: x\n"},
      {"a declined prompt fails every Store id and spares the rest",
       {"ms.tips", "oem.lenovo.now", "ms.maps"},
       [](const std::vector<std::string>&) {
         // There is one prompt for the whole batch, so a refusal reaches each Store id in it,
         // while oem.lenovo.now between them is still launched.
         return elevated::ElevatedRunResult{{}, elevated::ElevatedRunError::user_declined()};
       },
       {{"ms.maps", "ms.tips"}},
       "ms.tips failed: Elevation cancelled (UAC declined)\noem.lenovo.now ok: Uninstaller "
       "launched\nms.maps failed: Elevation cancelled (UAC declined)\n"},
      {"nothing requested", {}, nullptr, {}, ""},
  };
  for (const Case& c : cases) {
    FakeBloatwareMachine machine;
    // Only Lenovo Now is installed, which is why the HP row in the same request reports that it is
    // not installed.
    machine.programs = {installed_program("Lenovo Now")};
    // With the default worker ms.maps fails while the other Store ids print OK, so a result given
    // to the wrong id would show in the text.
    machine.output_for["Microsoft.WindowsMaps_8wekyb3d8bbwe"] = "ERR: in use";
    machine.worker = c.worker;
    EXPECT_EQ(shown(remove_bloatware_bulk(machine.ports(), c.ids)), c.expected) << c.rule;
    EXPECT_EQ(machine.worker_batches, c.batches) << c.rule;
  }
}

TEST(BloatwareBulk, ElevatedRunsTheBatchHereInByteOrder) {
  FakeBloatwareMachine machine;
  machine.elevated = true;
  // The ids are out of order and one is repeated on purpose. The returned results are ignored,
  // since the recorded scripts show what ran and in which order.
  remove_bloatware_bulk(machine.ports(), {"ms.tips", "ms.alarms", "ms.tips"});
  // Stops the test on a mismatch, because the next lines index the list. Scripts 0, 1 and 3 are
  // listings, 2 removes ms.alarms and 4 removes ms.tips, so the second ms.tips caused no further
  // removal.
  ASSERT_EQ(machine.scripts.size(), 5u);  // the bulk's listing, then listing + removal twice
  EXPECT_NE(machine.scripts[2].find("Microsoft.WindowsAlarms_8wekyb3d8bbwe"), std::string::npos);
  EXPECT_NE(machine.scripts[4].find("Microsoft.Getstarted_8wekyb3d8bbwe"), std::string::npos);
  EXPECT_TRUE(machine.worker_batches.empty());
}

TEST(BloatwareBulk, ACancelSkipsTheProgramsNotYetHandled) {
  // The Store id stands between makers' programs and an unknown id, so the expected texts show
  // that the Store batch runs first wherever its ids are in the request.
  const std::vector<std::string> ids{"oem.lenovo.now", "ms.tips", "oem.hp.jumpstart", "ms.nope",
                                     "oem.dell.update"};
  {
    SCOPED_TRACE("cancelled while the Store batch runs");
    FakeBloatwareMachine machine;
    machine.programs = {installed_program("Lenovo Now"), installed_program("HP JumpStart"),
                        installed_program("Dell Update")};
    machine.worker = [](const std::vector<std::string>& batch) {
      // The cancel arrives while the batch is running. Its results are still used, so ms.tips
      // keeps its success, and the rest is skipped, even the unknown id that would otherwise
      // report its own failure.
      cancel_bloatware_bulk();
      // One success per id in the batch, so that no id fails for lack of a result and the cancel
      // is the only cause of failures.
      return elevated::ElevatedRunResult{
          std::vector<elevated::ElevatedResult>(batch.size(), {true, "Removed"}), std::nullopt};
    };
    EXPECT_EQ(shown(remove_bloatware_bulk(machine.ports(), ids)),
              "oem.lenovo.now failed: skipped: cancelled by user\nms.tips ok: Removed\n"
              "oem.hp.jumpstart failed: skipped: cancelled by user\n"
              "ms.nope failed: skipped: cancelled by user\n"
              "oem.dell.update failed: skipped: cancelled by user\n");
    EXPECT_TRUE(machine.launched.empty());
  }
  {
    SCOPED_TRACE("cancelled during the first uninstaller launch");
    FakeBloatwareMachine machine;
    machine.programs = {installed_program("Lenovo Now"), installed_program("HP JumpStart"),
                        installed_program("Dell Update")};
    // The hook runs inside the launch, after the name has been recorded. That launch still counts
    // as done, and the flag takes effect from the next id on.
    machine.on_launch = [] { cancel_bloatware_bulk(); };
    EXPECT_EQ(shown(remove_bloatware_bulk(machine.ports(), ids)),
              "oem.lenovo.now ok: Uninstaller launched\nms.tips ok: Removed\n"
              "oem.hp.jumpstart failed: skipped: cancelled by user\n"
              "ms.nope failed: skipped: cancelled by user\n"
              "oem.dell.update failed: skipped: cancelled by user\n");
    EXPECT_EQ(machine.launched, std::vector<std::string>{"Lenovo Now (quiet)"});
  }
  {
    SCOPED_TRACE("a cancel before the run is forgotten when it starts");
    FakeBloatwareMachine machine;
    machine.programs = {installed_program("Lenovo Now")};
    // Starting a run clears the flag. Without that, a cancel made while nothing was running would
    // skip Lenovo Now here.
    cancel_bloatware_bulk();
    EXPECT_EQ(shown(remove_bloatware_bulk(machine.ports(), {"oem.lenovo.now"})),
              "oem.lenovo.now ok: Uninstaller launched\n");
  }
}

// Reads through the log's own reader and leaves out the time and the byte count, so the expected
// lines do not depend on the clock. A dash stands for an entry without an error.
std::vector<std::string> audit_lines(testing::TempRoot& root) {
  std::vector<std::string> out;
  for (const cleanup::AuditEntry& e : cleanup::read_audit_log(root.ctx())) {
    out.push_back(e.action + "|" + e.target + "|" + (e.ok ? "ok" : "failed") + "|" +
                  e.error.value_or("-"));
  }
  return out;
}

TEST(BloatwareAudit, OneLinePerCommandWithItsTarget) {
  testing::TempRoot root;
  const auto& locks = cleanup::system_process_locks();
  // The repeated id counts twice, so this gives 2 ok out of 3. One failure is enough to log the
  // whole bulk as failed.
  const std::vector<BloatwareRemoval> two_of_three{
      {"ms.tips", true, "Removed"}, {"ms.tips", true, "Removed"}, {"x", false, "unknown id"}};
  const std::vector<BloatwareRemoval> three{
      {"a", true, "Removed"}, {"b", true, "Removed"}, {"c", true, "Uninstaller launched"}};
  // The type is spelled out because a bare {} would make an empty optional, which is the case of a
  // run that gave no results. An empty bulk is logged as failed, with 0 apps.
  EXPECT_EQ(finish_bloatware_bulk(root.ctx(), locks, 0, std::vector<BloatwareRemoval>{}).size(),
            0u);
  EXPECT_EQ(finish_bloatware_bulk(root.ctx(), locks, 3, two_of_three), two_of_three);
  EXPECT_EQ(finish_bloatware_bulk(root.ctx(), locks, 3, three), three);
  // Without results the caller gets an empty list, but the log still names the 2 requested apps
  // with 0 ok.
  EXPECT_EQ(finish_bloatware_bulk(root.ctx(), locks, 2, std::nullopt).size(), 0u);
  EXPECT_EQ(finish_bloatware_removal(root.ctx(), locks, "ms.tips",
                                     BloatwareRemoval{"ms.tips", true, "Removed"}),
            (BloatwareRemoval{"ms.tips", true, "Removed"}));
  EXPECT_EQ(finish_bloatware_removal(root.ctx(), locks, "ms.nope",
                                     BloatwareRemoval{"ms.nope", false, "unknown id"}),
            (BloatwareRemoval{"ms.nope", false, "unknown id"}));
  // The returned removal has an empty id, while the audit line keeps ms.tips, since its target
  // comes from the argument and not from the result.
  EXPECT_EQ(finish_bloatware_removal(root.ctx(), locks, "ms.tips", std::nullopt),
            (BloatwareRemoval{"", false, "join error"}));
  // The bulk lines show a dash even when they failed, as their target carries only counts. A
  // failed single removal logs its message as the error.
  EXPECT_EQ(audit_lines(root), (std::vector<std::string>{
                                   "bloatware-remove-bulk|0 apps (0 ok)|failed|-",
                                   "bloatware-remove-bulk|3 apps (2 ok)|failed|-",
                                   "bloatware-remove-bulk|3 apps (3 ok)|ok|-",
                                   "bloatware-remove-bulk|2 apps (0 ok)|failed|-",
                                   "bloatware-remove|ms.tips|ok|-",
                                   "bloatware-remove|ms.nope|failed|unknown id",
                                   "bloatware-remove|ms.tips|failed|join error",
                               }));
}

}  // namespace
}  // namespace corvantix::bloatware
