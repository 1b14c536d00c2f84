// Task Scheduler tasks of pipelines: the schtasks.exe argument vectors, the order of
// the range checks, the failure texts and the reading of the query line, through the
// real port over a launcher that records what it is asked to start.
#include "pipelines/pipeline_schedule.h"

#include <gtest/gtest.h>

#include <mutex>

#include "common/fake_ports.h"
#include "pipelines/fake_scheduler.h"
#include "support/temp_root.h"

namespace corvantix::pipelines {
namespace {

using Args = std::vector<std::string>;

// Records each run and answers it from a script.
class ScriptedLauncher final : public platform::ProcessLauncher {
 public:
  // Used for all runs until a test replaces it. The default is exit code 0 with empty outputs, and
  // holding a Result lets a test script a program that could not be started at all.
  Result<platform::ProcessOutput> answer = platform::ProcessOutput{0, {}, {}};

  // The request is stored before the answer is given, so even a scripted start failure leaves a
  // record.
  Result<platform::ProcessOutput> run(const platform::ProcessSpec& spec) const override {
    std::lock_guard lock(mutex_);
    runs_.push_back(spec);
    return answer;
  }
  Result<std::unique_ptr<platform::ChildProcess>> start(const platform::ProcessSpec&,
                                                        platform::LineHandler,
                                                        platform::LineHandler) const override {
    // The scheduler is expected to use run() alone. An error here makes a switch to another way of
    // starting fail the tests instead of passing unnoticed.
    return make_error("not used");
  }
  Result<std::uint32_t> spawn_detached(const platform::ProcessSpec&) const override {
    return make_error("not used");
  }
  bool kill_tree(std::uint32_t) const override { return false; }
  std::optional<std::string> find_in_path(const std::string&) const override {
    return std::nullopt;
  }
  std::string system_program(const std::string& name) const override {
    // A folder on D: cannot be confused with the C:\Windows default, so the tests can tell that
    // the program path was asked of the launcher.
    return "D:\\Win\\System32\\" + name;
  }
  // Returns a copy taken under the lock. A caller that needs several values from one state should
  // keep the copy, as each call takes a new one.
  std::vector<platform::ProcessSpec> runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
  }

 private:
  // Both members are mutable because the launcher interface is const while recording changes the
  // list.
  mutable std::mutex mutex_;
  mutable std::vector<platform::ProcessSpec> runs_;
};

// The scheduler under test is the real one. Its surroundings are replaced: processes, environment,
// identity and clock.
class TaskSchedulerTest : public ::testing::Test {
 protected:
  TaskSchedulerTest() {
    auto launcher = std::make_unique<ScriptedLauncher>();
    // The plain pointer is taken before the move, which leaves the unique_ptr empty. The context
    // owns the launcher from then on, and this pointer stays valid as long as root_ does.
    launcher_ = launcher.get();
    root_.ctx().processes = std::move(launcher);
    env_ = new testing::ExactEnvironment(
        std::map<std::string, std::string>{{"SystemRoot", "D:\\Win"}});
    // Ownership passes to the context here. The test keeps env_ just to unset variables later.
    root_.ctx().env.reset(env_);
    // Made last, once the context holds the fake launcher and environment.
    scheduler_ = platform::make_task_scheduler(root_.ctx(), identity_);
  }

  std::vector<Args> arg_lists() const {
    std::vector<Args> out;
    for (const auto& spec : launcher_->runs()) out.push_back(spec.args);
    return out;
  }

  // Members are destroyed in reverse order, so the scheduler goes before the identity and the root
  // it was built from.
  testing::TempRoot root_;
  ScriptedLauncher* launcher_ = nullptr;
  testing::ExactEnvironment* env_ = nullptr;
  testing::FixedIdentity identity_;
  std::unique_ptr<platform::TaskScheduler> scheduler_;
  // A fixed time keeps the cron case independent of the day on which the tests run.
  testing::FixedClock clock_{testing::sample_instant(0)};
};

// This is one argument, the command line of the task. The quotes are part of the value because the
// program path contains a space, and without them the path would end at "C:\Program".
const std::string kAction =
    "\"C:\\Program Files\\Corvantix\\corvantix.exe\" --run-pipeline backup-1";

// The head is the same for all schedules, and the trigger options follow it in the order given. /F
// lets schtasks replace a task of the same name without asking.
Args create_args(std::initializer_list<std::string> trigger) {
  Args args = {"/Create", "/F", "/TN", "Corvantix-Pipeline-backup-1", "/TR", kAction};
  args.insert(args.end(), trigger);
  return args;
}

TEST_F(TaskSchedulerTest, CreatesTheTaskWithTheArgumentVectorOfEachSchedule) {
  using S = PipelineSchedule;
  // Weekdays count from 0 for Sunday to 6 for Saturday, so {6, 0} becomes SAT,SUN in the stored
  // order. A 9 is outside that range and becomes MON, which turns {9, 1, 1} into MON,MON,MON. The
  // cron text "0 6 15 * *" means minute 0, hour 6, day 15, and arrives as a monthly task on day 15
  // at 06:00.
  struct Case {
    const char* label;
    S schedule;
    Args args;
  } cases[] = {
      {"daily 07:05", {S::Daily{7, 5}}, create_args({"/SC", "DAILY", "/ST", "07:05"})},
      {"weekly, days as stored",
       {S::Weekly{23, 59, {1, 3, 5}}},
       create_args({"/SC", "WEEKLY", "/D", "MON,WED,FRI", "/ST", "23:59"})},
      {"weekly keeps the order",
       {S::Weekly{0, 0, {6, 0}}},
       create_args({"/SC", "WEEKLY", "/D", "SAT,SUN", "/ST", "00:00"})},
      {"weekly day above 6 is Monday, duplicates kept",
       {S::Weekly{8, 15, {9, 1, 1}}},
       create_args({"/SC", "WEEKLY", "/D", "MON,MON,MON", "/ST", "08:15"})},
      {"monthly",
       {S::Monthly{6, 0, 28}},
       create_args({"/SC", "MONTHLY", "/D", "28", "/ST", "06:00"})},
      {"cron reaches the scheduler reduced",
       {S::Cron{"0 6 15 * *"}},
       create_args({"/SC", "MONTHLY", "/D", "15", "/ST", "06:00"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The launcher is shared by all cases and its list keeps growing, so each case is measured
    // against the count before it.
    const std::size_t before = launcher_->runs().size();
    Status s = schedule_pipeline_task(*scheduler_, clock_, "backup-1", c.schedule);
    ASSERT_TRUE(s.ok()) << s.error();
    const auto runs = launcher_->runs();
    // Fatal, as back() needs an element. It also shows that creating a task takes a single call,
    // with no separate delete or query.
    ASSERT_EQ(runs.size(), before + 1);
    EXPECT_EQ(runs.back().args, c.args);
    EXPECT_EQ(runs.back().program, "D:\\Win\\System32\\schtasks.exe");
    // The working folder comes from the SystemRoot variable, while the program path above comes
    // from the launcher.
    EXPECT_EQ(runs.back().working_dir, "D:\\Win");
    // The arguments stay a list. A raw command line would bypass the quoting of the separate
    // arguments, and the action already contains quotes of its own.
    EXPECT_FALSE(runs.back().raw_args.has_value());
  }
}

TEST_F(TaskSchedulerTest, OffRunsNothingAndTheWindowsFolderDefaults) {
  // An empty schedule stands for off. It succeeds without calling schtasks, so it does not delete
  // an existing task either; that is left to the unschedule call.
  ASSERT_TRUE(schedule_pipeline_task(*scheduler_, clock_, "backup-1", {}).ok());
  EXPECT_TRUE(launcher_->runs().empty());
  // The variable is removed after the scheduler was built, so the folder has to be looked up at
  // the time of the call.
  env_->unset("SystemRoot");
  ASSERT_TRUE(unschedule_pipeline_task(*scheduler_, "backup-1").ok());
  ASSERT_EQ(launcher_->runs().size(), 1u);
  EXPECT_EQ(launcher_->runs()[0].working_dir, "C:\\Windows");
  // With /F the deletion does not stop at a confirmation prompt that nobody would answer.
  EXPECT_EQ(launcher_->runs()[0].args,
            (Args{"/Delete", "/F", "/TN", "Corvantix-Pipeline-backup-1"}));
}

// Several rows are wrong in two ways at once, and the expected text shows which check comes first:
// the hour, then the minute, then the days. Weekly{24, 0, {}} is thus refused for its hour and not
// for its empty day list.
TEST_F(TaskSchedulerTest, RefusesOutOfRangeValuesInTheirOrderBeforeAnythingRuns) {
  using S = PipelineSchedule;
  struct Case {
    const char* label;
    S schedule;
    std::string error;
  } cases[] = {
      {"hour 24", {S::Daily{24, 0}}, "hour 24 out of range 0..=23"},
      {"minute 60", {S::Daily{0, 60}}, "minute 60 out of range 0..=59"},
      {"hour before minute", {S::Daily{99, 99}}, "hour 99 out of range 0..=23"},
      {"weekly without days", {S::Weekly{1, 1, {}}}, "weekly schedule needs at least one day"},
      {"hour before the empty day list", {S::Weekly{24, 0, {}}}, "hour 24 out of range 0..=23"},
      {"minute before the empty day list", {S::Weekly{0, 61, {}}}, "minute 61 out of range 0..=59"},
      {"monthly day 29",
       {S::Monthly{1, 1, 29}},
       "monthly day 29 out of range 1..=28 (Feb's 28-day cap)"},
      {"monthly day 31",
       {S::Monthly{1, 1, 31}},
       "monthly day 31 out of range 1..=28 (Feb's 28-day cap)"},
      {"monthly day 0",
       {S::Monthly{1, 1, 0}},
       "monthly day 0 out of range 1..=28 (Feb's 28-day cap)"},
      {"monthly hour first", {S::Monthly{30, 1, 0}}, "hour 30 out of range 0..=23"},
      {"cron refused", {S::Cron{"@daily"}}, "expected 5, 6, or 7 cron fields, got 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Status s = schedule_pipeline_task(*scheduler_, clock_, "backup-1", c.schedule);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.error);
  }
  // Checked once after all rows, since a single started process in one of them would leave an
  // entry.
  EXPECT_TRUE(launcher_->runs().empty());

  // Both the program path and the hour are bad now. The path error is the one returned, so the
  // path is resolved before the ranges are checked.
  identity_.exe = make_error("gone");
  Status s = schedule_pipeline_task(*scheduler_, clock_, "backup-1", {S::Daily{24, 0}});
  EXPECT_EQ(s.error(), "could not resolve current_exe: gone");
}

TEST_F(TaskSchedulerTest, ReportsAFailedStartAndAFailedExitWithBothOutputs) {
  const PipelineSchedule daily{PipelineSchedule::Daily{7, 5}};
  // The program never ran, so there is no exit status to report. Create and delete put the same
  // prefix before the launcher's error.
  launcher_->answer = make_error("No such file or directory (os error 2)");
  EXPECT_EQ(schedule_pipeline_task(*scheduler_, clock_, "backup-1", daily).error(),
            "spawn schtasks.exe: No such file or directory (os error 2)");
  EXPECT_EQ(unschedule_pipeline_task(*scheduler_, "backup-1").error(),
            "spawn schtasks.exe: No such file or directory (os error 2)");

  // Each output is trimmed by itself and the two are joined with one space. The byte 0xFF is not
  // valid UTF-8 and becomes the replacement character, the three bytes EF BF BD in the expected
  // text.
  launcher_->answer =
      platform::ProcessOutput{1, "\r\n  \xFF out \n", " ERROR: Access is denied.\r\n"};
  EXPECT_EQ(schedule_pipeline_task(*scheduler_, clock_, "backup-1", daily).error(),
            "schtasks.exe failed (status Some(1)): \xEF\xBF\xBD out ERROR: Access is denied.");
  // With both outputs empty the joining space remains, so the message ends in two spaces.
  launcher_->answer = platform::ProcessOutput{267009, "", ""};
  EXPECT_EQ(schedule_pipeline_task(*scheduler_, clock_, "backup-1", daily).error(),
            "schtasks.exe failed (status Some(267009)):  ");
}

// The aim of a deletion is that the task is gone, so a task that was not there counts as success.
// This is recognised by the error text, since the exit code is 1 in the other failures too.
TEST_F(TaskSchedulerTest, DeletingATaskThatIsNotThereSucceeds) {
  struct Case {
    const char* label;
    platform::ProcessOutput output;
    // No value means that the call succeeds. The failure text has no exit status, unlike the one
    // for creating a task, and an empty output still leaves its joining space: "failed:  ERROR".
    std::optional<std::string> error;
  } cases[] = {
      {"deleted", {0, "SUCCESS: The scheduled task was deleted.", ""}, std::nullopt},
      {"cannot find, any case",
       {1, "", "ERROR: The system CANNOT FIND the file specified.\r\n"},
       std::nullopt},
      {"does not exist, exact case", {1, "", "ERROR: The task does not exist."}, std::nullopt},
      {"Does Not Exist in other case is a failure",
       {1, " o ", " ERROR: The task Does Not Exist. "},
       "schtasks.exe failed: o ERROR: The task Does Not Exist."},
      {"access denied",
       {1, "", "ERROR: Access is denied."},
       "schtasks.exe failed:  ERROR: Access is denied."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    launcher_->answer = c.output;
    Status s = unschedule_pipeline_task(*scheduler_, "backup-1");
    if (c.error) {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error(), *c.error);
    } else {
      EXPECT_TRUE(s.ok()) << s.error();
    }
  }
}

// The columns are quoted CSV fields. From "a"," 1 " the second is taken, unquoted and trimmed to
// 1, and the line of "b" after it is ignored.
TEST_F(TaskSchedulerTest, TheNextRunTimeIsTheSecondColumnOfTheFirstQueryLine) {
  struct Case {
    const char* label;
    // A Result and not a plain output, so that the last row can stand for a program that did not
    // start.
    Result<platform::ProcessOutput> output;
    // No value covers all the ways of having no time: N/A, an empty or absent column, a missing
    // task and a failed start. The caller gets no error to tell them apart.
    std::optional<std::string> next;
  } cases[] = {
      {"a time",
       platform::ProcessOutput{
           0, "\"\\Corvantix-Pipeline-backup-1\",\"16/12/2026 07:05:00\",\"Ready\"\r\n", ""},
       "16/12/2026 07:05:00"},
      {"only the first line", platform::ProcessOutput{0, "\"a\",\" 1 \"\r\n\"b\",\"2\"\r\n", ""},
       "1"},
      {"N/A", platform::ProcessOutput{0, "\"\\T\",\"N/A\",\"Disabled\"\r\n", ""}, std::nullopt},
      {"empty column", platform::ProcessOutput{0, "\"\\T\",\"\",\"Ready\"", ""}, std::nullopt},
      {"one column", platform::ProcessOutput{0, "\"\\T\"\r\n", ""}, std::nullopt},
      {"no output", platform::ProcessOutput{0, "", ""}, std::nullopt},
      {"missing task",
       platform::ProcessOutput{1, "", "ERROR: The system cannot find the file specified."},
       std::nullopt},
      {"not started", make_error("no"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    launcher_->answer = c.output;
    EXPECT_EQ(next_pipeline_run_time(*scheduler_, "backup-1"), c.next);
  }
  // /NH leaves out the header, so the first line is already the task's data. Checking the last run
  // is possible even though it was answered with an error, because the launcher records before it
  // answers.
  EXPECT_EQ(launcher_->runs().back().args,
            (Args{"/Query", "/TN", "Corvantix-Pipeline-backup-1", "/FO", "CSV", "/NH"}));
}

}  // namespace
}  // namespace corvantix::pipelines
