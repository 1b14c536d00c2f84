// The in-process maintenance run through cmd, over a catalogue of test helpers: the events
// of both pipes, the result, the audit line, cancelling, two runs of one id, and the
// command line cmd is handed. On Linux the stand-in's System32\cmd.exe is a helper that
// runs "/c PROGRAM ARGS"; under Wine the real cmd.exe runs the helpers.
#include "maintenance/maintenance_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "maintenance/maintenance_fixture.h"
#include "support/test_paths.h"
#ifndef _WIN32
#include "platform/linux/standin.h"
#endif

namespace corvantix::maintenance {
namespace {

using testing::lines_of;
using testing::MaintEvent;
using wire::Json;

// A helper of the tests' build folder by a path that cmd can start in both builds.
std::string helper(const std::string& name) {
  std::string dir = ::corvantix::testing::test_bin_dir();
  // Under Wine, drive Z: stands for the Unix root, so "/build/bin" becomes "Z:\build\bin"; a
  // folder that already starts with a drive letter stays as it is. The empty test comes first
  // because front() on an empty string is undefined.
  if (!dir.empty() && dir.front() == '/') dir = "Z:" + winpath::to_backslashes(dir);
#ifdef _WIN32
  return winpath::join(dir, name + ".exe");
#else
  return winpath::join(dir, name);
#endif
}

// The values are given by position, so their order has to follow the fields of MaintenanceTask.
// Only the id and the command differ between the tasks built here.
MaintenanceTask task(std::string id, std::string command) {
  return {std::move(id), "", "", "", std::move(command), false, "Repair", "low"};
}

// call() blocks until a run has ended, while start() makes the same call on another thread so that
// a test can cancel in the meantime. All runs of a test share one cancel table and, unless the
// test swaps the emitter, one recorder, so "started" lines add up from run to run.
class MaintenanceRunner : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    const auto system32 =
        platform::linux_standin::to_host(root_.host_root(), "C:\\Windows\\System32");
    // copy_file does not create missing folders, so the System32 folder has to exist before
    // cmd.exe is put into it.
    std::filesystem::create_directories(system32);
    std::filesystem::copy_file(::corvantix::testing::test_bin_dir() + "/cvx_cmd",
                               system32 + "/cmd.exe");
#endif
  }

  MaintenancePorts ports() {
    const std::string maint = helper("cvx_maint");
#ifdef _WIN32
    const std::string held = root_.path("held");
#else
    const std::string held =
        platform::linux_standin::to_host(root_.host_root(), root_.path("held"));
#endif
    std::vector<MaintenanceTask> tasks = {
        task("lines", maint + " crlf a b"),
        task("tail-5", helper("cvx_lines") + " 1 --exit 5 --tail last"),
        task("bad-err", maint + " bad-err"),
        task("sleeper", maint + " flag " + held),
    };
    // The catalogue lambda holds its own copy of `tasks`, because the local vector is gone once
    // this method returns.
    return MaintenancePorts{
        root_.ctx(), elevation_,         identity_, [] { return false; }, [tasks] { return tasks; },
        table_,      recorder_.emitter()};
  }

  Result<std::string> call(std::string_view name, const std::string& id) {
    return calls_.call(name, Json{{"id", id}}, ports_);
  }

  // Gives an empty string for an id that the catalogue does not hold, so an expected "$ " line
  // would then carry no command.
  std::string command_of(const std::string& id) {
    for (const MaintenanceTask& t : ports_.catalogue()) {
      if (t.id == id) return t.command;
    }
    return {};
  }

  // The id is captured by value because the thread may outlive the caller's string. Keep the
  // future: the destructor of one made by std::async waits for the run, so dropping it would turn
  // this into a blocking call.
  std::future<Result<std::string>> start(const std::string& id) {
    return std::async(std::launch::async, [this, id] { return call("run_maintenance_task", id); });
  }

  testing::TempRoot root_;
  testing::MaintLaunchPort elevation_;
  testing::FixedIdentity identity_;
  MaintenanceCancelTable table_;
  testing::MaintEventRecorder recorder_;
  // Members are built in the order they are declared, and ports() uses the root, the elevation
  // port, the identity, the table and the recorder. This one must therefore stay below them.
  MaintenancePorts ports_ = ports();
  testing::MaintenanceCalls calls_;
};

TEST_F(MaintenanceRunner, StreamsBothPipesThenAnswersAndAuditsTheResult) {
  struct Case {
    const char* label;
    std::string id;
    std::vector<std::string> out, err;
    std::string answer;
    std::optional<std::string> audit_error;
  };
  const Case cases[] = {
      {"CRLF lines on standard output, a line on standard error",
       "lines",
       {"a", "b"},
       {"warn"},
       R"({"taskId":"lines","exitCode":0,"ok":true,"cancelled":false})",
       std::nullopt},
      {"a last line without a line break, exit code 5",
       "tail-5",
       {"out 1", "last"},
       {"err 1"},
       R"({"taskId":"tail-5","exitCode":5,"ok":false,"cancelled":false})",
       "exit code 5"},
      {"standard error stops at its line that is not UTF-8; standard output goes on",
       "bad-err",
       {"o1", "o2"},
       {"e1"},
       R"({"taskId":"bad-err","exitCode":0,"ok":true,"cancelled":false})",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh recorder for each case lets front() and back() mean the first and last event of this
    // run alone. The emitter points at it, so ports_.emit has to be set anew in every pass before
    // the run starts.
    testing::MaintEventRecorder recorder;
    ports_.emit = recorder.emitter();
    const std::string command = command_of(c.id);
    EXPECT_EQ(call("run_maintenance_task", c.id).value_or("error"), c.answer);
    const std::vector<MaintEvent> events = recorder.events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().name, "maint://line");
    EXPECT_EQ(events.front().payload,
              (Json{{"line", "$ " + command}, {"stream", "info"}, {"taskId", c.id}}));
    EXPECT_EQ(events.back().name, "maint://done");
    // The text is compared, not the parsed value, so the done event must match the answer in key
    // order as well.
    EXPECT_EQ(events.back().payload.dump(), c.answer);
    // The two pipes are read side by side and their lines may interleave either way, so order is
    // checked within each stream only.
    EXPECT_EQ(lines_of(events, "stdout"), c.out);
    EXPECT_EQ(lines_of(events, "stderr"), c.err);
    EXPECT_EQ(lines_of(events, "info"), std::vector<std::string>{"$ " + command});
    const auto audit = testing::maintenance_audit(root_.ctx());
    ASSERT_FALSE(audit.empty());
    EXPECT_EQ(audit.back().target, c.id);
    EXPECT_EQ(audit.back().bytes, 0u);
    // A case without an audit error must be logged as ok. For "tail-5" the exit code 5 gives ok
    // false and the error "exit code 5".
    EXPECT_EQ(audit.back().ok, !c.audit_error.has_value());
    EXPECT_EQ(audit.back().error, c.audit_error);
  }
  EXPECT_EQ(table_.find("lines"), nullptr);
}

TEST_F(MaintenanceRunner, ACancelKillsTheTreeAndTheRunSaysSo) {
  auto run = start("sleeper");
  // Waiting for the helper's own line makes sure that the child is running before the cancel is
  // sent.
  ASSERT_TRUE(recorder_.wait_for_line("started"));
  EXPECT_EQ(call("cancel_maintenance_task", "sleeper").value_or("error"), "true");
  const Result<std::string> answer = run.get();
  ASSERT_TRUE(answer.ok()) << answer.error();
  const Json result = wire::parse_json(*answer).value_or(Json());
  // The fallbacks are the opposite of what is expected: a missing "cancelled" reads as false, a
  // missing "ok" as true and a missing exit code as 0, so an absent key fails the test.
  EXPECT_EQ(result.value("cancelled", false), true);
  EXPECT_EQ(result.value("ok", true), false);
  const int code = result.value("exitCode", 0);
  EXPECT_NE(code, 0);

  const std::vector<MaintEvent> events = recorder_.events();
  // Guards the index size() - 2 below, where the abort notice must stand directly before the done
  // event.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(
      events[events.size() - 2].payload,
      (Json{{"line", "[Corvantix] Aborted by user."}, {"stream", "info"}, {"taskId", "sleeper"}}));
  EXPECT_EQ(events.back().payload, result);
  // A cancelled run is logged like any other failure, by its exit code. The code is taken from the
  // answer because the test fixes only that it is not 0.
  EXPECT_EQ(testing::maintenance_audit(root_.ctx()).back().error,
            "exit code " + std::to_string(code));
  // The run is over: nothing is left to cancel, as for an id that never ran.
  EXPECT_EQ(call("cancel_maintenance_task", "sleeper").value_or("error"), "false");
  EXPECT_EQ(call("cancel_maintenance_task", "never-ran").value_or("error"), "false");
}

TEST_F(MaintenanceRunner, OfTwoRunsOfOneIdTheNewerIsCancelledAndTheFirstToEndClearsTheId) {
  auto older = start("sleeper");
  ASSERT_TRUE(recorder_.wait_for_line("started", 1));
  // The entry is held here because the next run of the same id replaces it in the table, and the
  // test still needs it to check the flag and kill the child.
  const auto older_entry = table_.find("sleeper");
  ASSERT_NE(older_entry, nullptr);
  auto newer = start("sleeper");
  // The recorder still holds the first run's line, so the second start shows as a count of 2, and
  // the third one below as 3.
  ASSERT_TRUE(recorder_.wait_for_line("started", 2));
  const auto newer_entry = table_.find("sleeper");
  ASSERT_NE(newer_entry, older_entry);

  // A cancel reaches the newest run only.
  EXPECT_EQ(call("cancel_maintenance_task", "sleeper").value_or("error"), "true");
  const Json newer_result = wire::parse_json(newer.get().value_or("")).value_or(Json());
  EXPECT_EQ(newer_result.value("cancelled", false), true);
  EXPECT_FALSE(older_entry->cancelled.load());

  // A third run takes the id; the older run ends first and clears it, so the third can
  // no longer be reached.
  auto third = start("sleeper");
  ASSERT_TRUE(recorder_.wait_for_line("started", 3));
  const auto third_entry = table_.find("sleeper");
  ASSERT_NE(third_entry, nullptr);
  ASSERT_NE(third_entry, newer_entry);
  // Killing the child through its entry bypasses the cancel command, so the older run ends with
  // "cancelled" false although it was killed.
  EXPECT_TRUE(older_entry->child->kill_tree());
  const Json older_result = wire::parse_json(older.get().value_or("")).value_or(Json());
  EXPECT_EQ(older_result.value("cancelled", true), false);
  // The third run is still going, yet its id is gone: a run that ends clears the table by id,
  // whichever entry is stored there.
  EXPECT_EQ(table_.find("sleeper"), nullptr);
  EXPECT_EQ(call("cancel_maintenance_task", "sleeper").value_or("error"), "false");
  // No cancel can reach the third run any more, so its child is killed by hand; otherwise
  // third.get() would wait for the sleeper.
  EXPECT_TRUE(third_entry->child->kill_tree());
  EXPECT_TRUE(third.get().ok());
}

TEST_F(MaintenanceRunner, AnUnknownIdOrACmdThatCannotStartFailsWithoutADoneEvent) {
  // Must be made before the first call, since it counts the lines already in the log and later
  // returns only those after them.
  const testing::NewAuditLines new_audit(root_.ctx());
  EXPECT_EQ(call("run_maintenance_task", "Lines").error(), "unknown task: Lines");
  EXPECT_TRUE(recorder_.events().empty());

  std::unique_ptr<platform::ProcessLauncher> launcher =
      std::make_unique<testing::RecordingLauncher>("The system cannot find the file");
  // The fixture's ports refer to this context, so the swap reaches the runner. It is undone right
  // after the call, before an assertion can leave the test early.
  std::swap(root_.ctx().processes, launcher);
  const Result<std::string> failed = call("run_maintenance_task", "lines");
  std::swap(root_.ctx().processes, launcher);
  EXPECT_EQ(failed.error(), "The system cannot find the file");
  const std::vector<MaintEvent> events = recorder_.events();
  // The "$ " line goes out before cmd is started, so a failed start leaves exactly that one event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload.value("line", ""), "$ " + command_of("lines"));

  const auto audit = new_audit.get();
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0].target, "Lines");
  EXPECT_EQ(audit[0].error, "unknown task: Lines");
  EXPECT_FALSE(audit[0].ok);
  EXPECT_EQ(audit[1].error, "The system cannot find the file");
}

// cmd gets "/c " and the command as written: the catalogue's own quotes must not be
// escaped, or "net-renew" and "repair-search" would not run as their text says.
TEST(MaintenanceCommandLine, CmdGetsTheCommandAsWrittenInTheSystemFolder) {
  testing::TempRoot root;
  platform::Context& ctx = root.ctx();
  std::unique_ptr<platform::ProcessLauncher> kept = std::move(ctx.processes);
  ctx.processes = std::make_unique<testing::RecordingLauncher>();
  // This raw pointer is good only while ctx.processes owns the recording launcher. The started
  // specs are therefore copied out before the kept launcher is put back.
  auto* launcher = static_cast<testing::RecordingLauncher*>(ctx.processes.get());
  testing::MaintLaunchPort elevation;
  testing::FixedIdentity identity;
  MaintenanceCancelTable table;
  testing::MaintEventRecorder recorder;
  // Already elevated: the tasks that need rights run in this process, without a prompt.
  const MaintenancePorts ports{
      ctx,   elevation,         identity, [] { return true; }, maintenance_task_catalog,
      table, recorder.emitter()};
  for (const char* id : {"net-renew", "repair-search"}) {
    ASSERT_TRUE(run_maintenance_task_process(ports, id).ok()) << id;
  }
  const std::vector<platform::ProcessSpec> started = launcher->started();
  ctx.processes = std::move(kept);
  ASSERT_EQ(started.size(), 2u);
  const std::string renew = find_maintenance_task("net-renew")->command;
  const std::string search = find_maintenance_task("repair-search")->command;
  EXPECT_EQ(started[0].raw_args, "/c " + renew);
  EXPECT_EQ(started[1].raw_args, "/c " + search);
  for (const platform::ProcessSpec& spec : started) {
    EXPECT_EQ(spec.program, "C:\\Windows\\System32\\cmd.exe");
    EXPECT_EQ(spec.working_dir, ctx.env->get("SystemRoot").value_or("C:\\Windows"));
  }
  // With the elevated check answering true, not one task may go through the elevation port.
  EXPECT_EQ(elevation.launches, 0);
  EXPECT_EQ(lines_of(recorder.events(), "info"),
            (std::vector<std::string>{"$ " + renew, "$ " + search}));
}

#ifdef _WIN32
// The real launcher, with a helper of ours in cmd's place that prints its command line.
class CmdAt final : public platform::ProcessLauncher {
 public:
  CmdAt(const platform::ProcessLauncher& real, std::string cmd)
      : real_(real), cmd_(std::move(cmd)) {}
  Result<platform::ProcessOutput> run(const platform::ProcessSpec& spec) const override {
    return real_.run(spec);
  }
  Result<std::unique_ptr<platform::ChildProcess>> start(
      const platform::ProcessSpec& spec, platform::LineHandler on_out,
      platform::LineHandler on_err) const override {
    return real_.start(spec, std::move(on_out), std::move(on_err));
  }
  Result<std::uint32_t> spawn_detached(const platform::ProcessSpec& spec) const override {
    return real_.spawn_detached(spec);
  }
  bool kill_tree(std::uint32_t pid) const override { return real_.kill_tree(pid); }
  std::optional<std::string> find_in_path(const std::string& name) const override {
    return real_.find_in_path(name);
  }
  // Only the lookup of cmd.exe is redirected; each other call goes to the real launcher, so the
  // child is started with the real quoting rules.
  std::string system_program(const std::string& name) const override {
    return name == "cmd.exe" ? cmd_ : real_.system_program(name);
  }

 private:
  // Held by reference, so the real launcher has to outlive this object.
  const platform::ProcessLauncher& real_;
  std::string cmd_;
};

TEST(MaintenanceCommandLine, TheChildReadsSlashCAndTheCommandAsWritten) {
  testing::TempRoot root;
  platform::Context& ctx = root.ctx();
  std::unique_ptr<platform::ProcessLauncher> real = std::move(ctx.processes);
  // `real` keeps ownership while CmdAt borrows it, and it goes back into the context at the end.
  ctx.processes = std::make_unique<CmdAt>(*real, helper("cvx_cmdline"));
  testing::MaintLaunchPort elevation;
  testing::FixedIdentity identity;
  MaintenanceCancelTable table;
  for (const char* id : {"net-renew", "repair-search"}) {
    testing::MaintEventRecorder recorder;
    const MaintenancePorts ports{
        ctx,   elevation,         identity, [] { return true; }, maintenance_task_catalog,
        table, recorder.emitter()};
    const Result<ToolRunResult> run = run_maintenance_task_process(ports, id);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(lines_of(recorder.events(), "stdout"),
              std::vector<std::string>{"/c " + find_maintenance_task(id)->command})
        << id;
  }
  ctx.processes = std::move(real);
}
#endif

}  // namespace
}  // namespace corvantix::maintenance
