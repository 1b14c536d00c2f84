// Removing a driver package: the name checked on both roads, pnputil by its System32 path
// (a recording fake there), the worker's table running removeDriver, the run's failures,
// and one audit line for every outcome.
#include <gtest/gtest.h>

#include "app/elevated_handlers.h"
#include "cleanup/audit_log.h"
#include "cleanup/cleanup_fixture.h"
#include "core/text.h"
#include "drivers/driver_store.h"
#include "elevated/worker.h"
#include "support/fake_powershell.h"
#include "wire/json.h"

namespace corvantix::drivers {
namespace {

using elevated::ElevatedResult;
using elevated::ElevatedRunError;
using elevated::ElevatedRunResult;
using elevated::ElevatedTask;

// A recording program stands at pnputil's path, and the tests compare the result, the recorded
// arguments and the audit log. The helper remove joins the two steps of a removal:
// remove_driver_package gives an outcome, and finish_driver_removal turns it into the result and
// logs it. The runner passed along takes the place of the elevated worker; it either runs the
// tasks in this process through the real handler table or answers with a fixed result. The record
// and the answer are files next to the program, so they outlast a single run until they are
// removed.
class DriverRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    pnputil_ = root_.ctx().processes->system_program("pnputil.exe");
    installed_ = testing::put_test_program(root_, "cvx_record", pnputil_);
    if (!installed_) GTEST_SKIP() << "it would replace the system's own pnputil";
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when nothing was installed and the program at that
    // path is the system's own.
    if (installed_) testing::take_back_test_program(root_, pnputil_);
    auto& fs = *root_.ctx().fs;
    // The results are dropped because a test may have produced neither file.
    for (const char* suffix : {".calls", ".answer"}) (void)fs.remove_file(pnputil_ + suffix);
  }

  // The worker's own run of the tasks, in this process: its checks, then the build's table.
  ElevatedRunResult worker(std::vector<ElevatedTask> tasks) {
    // Counted on entry, so a run shows even if its tasks are refused.
    ++worker_runs_;
    const elevated::TaskHandlers handlers = app::built_task_handlers();
    ElevatedRunResult out;
    for (const ElevatedTask& task : tasks) {
      // One result for each task, in task order; the run's own error stays unset, so a refused
      // task appears as a result and not as a failed run.
      out.results.push_back(
          elevated::run_one_task(elevated::TaskRunContext{root_.ctx(), ""}, handlers, task));
    }
    return out;
  }

  DriverRemoveResult remove(const std::string& name, bool force, bool elevated,
                            const elevated::ElevatedTaskRunner& runner) {
    auto outcome = remove_driver_package(name, force, root_.ctx(), elevated, runner);
    return finish_driver_removal(root_.ctx(), locks_, name, force, std::move(outcome));
  }
  elevated::ElevatedTaskRunner worker_runner() {
    // Captures the fixture itself, so the runner must not be kept beyond the test.
    return [this](std::vector<ElevatedTask> tasks) { return worker(std::move(tasks)); };
  }

  // "none" means that no record exists, so pnputil was not started; a start would leave a line of
  // arguments.
  std::string calls() { return root_.ctx().fs->read_file(pnputil_ + ".calls").value_or("none"); }
  void clear_calls() { (void)root_.ctx().fs->remove_file(pnputil_ + ".calls"); }
  std::vector<wire::Json> audit() {
    std::vector<wire::Json> out;
    auto text = root_.ctx().fs->read_file(cleanup::audit_log_path(root_.ctx()));
    for (const std::string& line : split_collect(text.value_or(""), '\n')) {
      // The line break that ends the log leaves an empty last piece, which is not JSON and would
      // fail to parse.
      if (!line.empty()) out.push_back(wire::Json::parse(line));
    }
    return out;
  }

  testing::TempRoot root_;
  testing::InProcessLocks locks_;
  std::string pnputil_;
  bool installed_ = false;
  int worker_runs_ = 0;
};

TEST_F(DriverRemoval, EachNameGetsTheSameAnswerElevatedOrThroughTheWorker) {
  struct Case {
    const char* rule;
    std::string name;
    bool force;
    bool ok;
    std::string message;
    std::string calls;  // what pnputil got
  };
  // Trimming affects only what pnputil gets: for " oem12.inf " the recorded argument has no
  // spaces, while the result still carries the name as given.
  const Case cases[] = {
      {"blank name", "   ", false, false, "empty name", "none"},
      {"a plain name", "oem12.inf", false, true, "recorded", "[/delete-driver] [oem12.inf]\n"},
      {"force", "oem12.inf", true, true, "recorded", "[/delete-driver] [oem12.inf] [/force]\n"},
      {"trimmed before pnputil", " oem12.inf ", false, true, "recorded",
       "[/delete-driver] [oem12.inf]\n"},
      {"upper case is not the form", "OEM12.INF", false, false,
       "Invalid published-name format: OEM12.INF", "none"},
      {"a switch never reaches pnputil", "/force", false, false,
       "Invalid published-name format: /force", "none"},
      {"a path is not a name", "..\\oem1.inf", false, false,
       "Invalid published-name format: ..\\oem1.inf", "none"},
  };
  for (const Case& c : cases) {
    for (bool elevated : {true, false}) {
      SCOPED_TRACE(std::string(c.rule) + (elevated ? ", elevated" : ", through the worker"));
      // Without this, the record of the run before would still be there and a refused name could
      // seem to have reached pnputil.
      clear_calls();
      const DriverRemoveResult r = remove(c.name, c.force, elevated, worker_runner());
      EXPECT_EQ(r, (DriverRemoveResult{c.name, c.ok, c.message}));
      EXPECT_EQ(calls(), c.calls);
    }
  }
  // A blank name or a refused form never starts the worker either.
  EXPECT_EQ(worker_runs_, 3);
}

TEST_F(DriverRemoval, ThePnputilMessageIsItsOutputDirectlyFollowedByItsErrorText) {
  // Each stream is trimmed by itself and the two are joined with nothing between them, hence
  // "failed.One" in the expected message. The exit code 5 makes ok false.
  ASSERT_TRUE(root_.ctx().fs->write_file(pnputil_ + ".answer",
                                         "  Deleting the driver package failed.  \n"
                                         "#stderr   One or more devices use it.\n#exit 5"));
  const DriverRemoveResult r = remove("oem3.inf", false, true, worker_runner());
  EXPECT_EQ(r,
            (DriverRemoveResult{"oem3.inf", false,
                                "Deleting the driver package failed.One or more devices use it."}));
}

TEST_F(DriverRemoval, TheRunsFailuresAndAnEmptyListAreResultsWithOkFalse) {
  const auto declined = [](std::vector<ElevatedTask>) {
    return ElevatedRunResult{{}, ElevatedRunError::user_declined()};
  };
  // Neither a result nor an error: this must become a failure of its own and not count as a
  // success.
  const auto empty = [](std::vector<ElevatedTask>) { return ElevatedRunResult{}; };
  const auto two = [](std::vector<ElevatedTask>) {
    // With more than one result the last one decides, so the failed first entry does not show.
    return ElevatedRunResult{{{false, "first"}, {true, "last"}}, std::nullopt};
  };
  EXPECT_EQ(remove("oem1.inf", false, false, declined),
            (DriverRemoveResult{"oem1.inf", false, "Elevation cancelled (UAC declined)"}));
  EXPECT_EQ(remove("oem1.inf", false, false, empty),
            (DriverRemoveResult{"oem1.inf", false, "Empty elevated result"}));
  EXPECT_EQ(remove("oem1.inf", false, false, two), (DriverRemoveResult{"oem1.inf", true, "last"}));
  // When not elevated, starting pnputil is left to the runner, and these runners start nothing.
  EXPECT_EQ(calls(), "none");
}

TEST_F(DriverRemoval, EveryOutcomeWritesOneAuditLineWithTheNameAsGiven) {
  // On Windows the audit log is the user's own: only the lines this test adds count.
  const std::size_t before = audit().size();
  (void)remove("   ", false, true, worker_runner());
  (void)remove(" oem12.inf ", true, true, worker_runner());
  // The job did not finish: no outcome.
  const DriverRemoveResult failed =
      finish_driver_removal(root_.ctx(), locks_, "oem4.inf", true, std::nullopt);
  // With no outcome the result has an empty name, while the audit line still gets the name passed
  // as an argument.
  EXPECT_EQ(failed, (DriverRemoveResult{"", false, "join error"}));

  auto lines = audit();
  // Guards the erase below, which would run past the end if the log had become shorter.
  ASSERT_GE(lines.size(), before);
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
  ASSERT_EQ(lines.size(), 3u);
  // The force flag is told by the action's name. A success has a JSON null as its error, not an
  // empty text.
  const std::tuple<std::string, std::string, bool, wire::Json> expected[] = {
      {"driver-remove", "   ", false, "empty name"},
      {"driver-remove-force", " oem12.inf ", true, nullptr},
      {"driver-remove-force", "oem4.inf", false, "join error"},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].dump());
    EXPECT_EQ(lines[i].at("action"), std::get<0>(expected[i]));
    EXPECT_EQ(lines[i].at("target"), std::get<1>(expected[i]));
    EXPECT_EQ(lines[i].at("bytes"), 0);
    EXPECT_EQ(lines[i].at("ok"), std::get<2>(expected[i]));
    EXPECT_EQ(lines[i].at("error"), std::get<3>(expected[i]));
  }
}

}  // namespace
}  // namespace corvantix::drivers
