// A task that needs rights, run by a program without them: through a launch port that
// answers as the launch script would (and writes the worker's result file), and on Linux
// through the stand-in's real worker (this test binary) with a fake cmd. Checked: what the
// launch is handed, the replay of the worker's message, the result, the audit line, a
// cancel during the prompt and during the run, and no task or result file left.
#include "maintenance/elevated_maintenance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "core/winpath.h"
#include "elevated/client.h"
#include "elevated/maintenance_run.h"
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

// Sends the same `sfc-scan` call through the maintenance commands in two ways and compares the
// answer with the recorded events. The table test replaces the launch with a callback that runs in
// the middle of the call, so it can inspect the cancel table, the flag and the task file while the
// run is under way. The fixture starts a real worker process instead and uses a hold file to time
// its cancel. The two sides talk through files: a task file in, a result file out, and a flag that
// asks for a cancel.
constexpr const char* kRequestLine =
    "[Corvantix] Requesting administrator privileges via UAC\u2026";

// Collects the task and result files still in the temp folder; a folder that cannot be listed
// counts as empty. The cancel flag is not among them: one case below leaves it behind and still
// expects an empty list.
std::vector<std::string> leftovers(const platform::Context& ctx) {
  std::vector<std::string> out;
  const std::string temp = ctx.folders->path(platform::KnownFolder::Temp).value_or("");
  for (const auto& e : ctx.fs->list_dir(temp).value_or({})) {
    if (e.name.starts_with("corvantix-elev-")) out.push_back(e.name);
  }
  return out;
}

// Builds a result for a single task. The command's whole output travels as one message string,
// with prefixes such as "[stderr] " marking where each line belongs.
std::string result_file(bool ok, const std::string& message) {
  return Json{{"version", 2}, {"results", {{{"ok", ok}, {"message", message}}}}}.dump();
}

TEST(ElevatedMaintenance, TheWorkersAnswerIsReplayedAndDecidesTheResult) {
  // An empty `result` means the worker leaves no file. `out`, `err` and `info` are the lines
  // expected on each stream.
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    std::optional<std::string> result;
    bool cancel_during_prompt;
    std::vector<std::string> out, err, info;  // info after the "$ " and request lines
    std::string done;
  };
  // The worker's own exit is 0 even in the cases where the task failed, so the verdict has to come
  // from the result file.
  const std::vector<std::string> ran = {"PID:+77", "EXIT:0"};
  // A refused prompt yields no PID line, just the error code and its text.
  const std::vector<std::string> declined = {
      "ERRCODE:1223",
      "ERR:This command cannot be run due to the error: The operation was "
      "canceled by the user."};
  // In the first case "[stderr] " with nothing after it is an empty error line, while "[exit]"
  // without its trailing space is no prefix and stays output. Exit code 1 means the worker
  // answered without success, whatever the command's own code was; -1 means no usable answer came.
  // The broken JSON is 13 characters long, hence column 13.
  const Case cases[] = {
      {"ok: each line by its prefix, short prefixes stay output",
       ran,
       result_file(true, "scanned\r\n[stderr] b\n[stderr] \n[exit]\n[exit] code=0\n"),
       false,
       {"scanned", "[exit]"},
       {"b", ""},
       {"code=0"},
       R"({"taskId":"sfc-scan","exitCode":0,"ok":true,"cancelled":false})"},
      {"a command that failed with 3 is exit code 1",
       ran,
       result_file(false, "[stderr] failed\n[exit] code=3\n"),
       false,
       {},
       {"failed"},
       {"code=3"},
       R"({"taskId":"sfc-scan","exitCode":1,"ok":false,"cancelled":false})"},
      {"no results",
       ran,
       R"({"version":2,"results":[]})",
       false,
       {"Empty elevated result"},
       {},
       {},
       R"({"taskId":"sfc-scan","exitCode":1,"ok":false,"cancelled":false})"},
      {"another protocol version",
       ran,
       R"({"version":1,"results":[]})",
       false,
       {},
       {"[Corvantix] Elevation failed: Cannot parse elevated worker result: protocol version "
        "mismatch (got 1, want 2)"},
       {},
       R"({"taskId":"sfc-scan","exitCode":-1,"ok":false,"cancelled":false})"},
      {"a result that is not JSON",
       ran,
       R"({"version":2,)",
       false,
       {},
       {"[Corvantix] Elevation failed: Cannot parse elevated worker result: EOF while parsing a "
        "value at line 1 column 13"},
       {},
       R"({"taskId":"sfc-scan","exitCode":-1,"ok":false,"cancelled":false})"},
      {"a declined prompt",
       declined,
       std::nullopt,
       false,
       {},
       {"[Corvantix] Elevation failed: Elevation cancelled (UAC declined)"},
       {},
       R"({"taskId":"sfc-scan","exitCode":-1,"ok":false,"cancelled":false})"},
      {"a cancel while the prompt is open, then a decline",
       declined,
       std::nullopt,
       true,
       {},
       {},
       {"[Corvantix] Aborted by user."},
       R"({"taskId":"sfc-scan","exitCode":-1,"ok":false,"cancelled":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempRoot root;
    platform::Context& ctx = root.ctx();
    MaintenanceCancelTable table;
    const std::string flag = elevated::maintenance_cancel_flag_path(ctx, "sfc-scan");
    // If this old flag survived until the launch, the new worker could take it for a cancel of its
    // own run.
    ASSERT_TRUE(ctx.fs->write_file(flag, "1").ok());  // left from an earlier run
    std::string seen_task;
    std::vector<std::uint32_t> pids;
    testing::MaintLaunchPort elevation(
        [&](const platform::ElevatedLaunch& launch, const platform::LineHandler& on_line) {
          // Entered before the launch, with no id yet and no flag of an earlier run.
          const auto entry = table.find("sfc-scan");
          // A failed ASSERT in here leaves just the callback; the test body goes on after the
          // call.
          ASSERT_NE(entry, nullptr);
          EXPECT_TRUE(entry->elevated);
          // Read once before any line is delivered and once after, to show that the PID line fills
          // in the entry: 0, then 77.
          pids.push_back(entry->pid.load());
          EXPECT_FALSE(ctx.fs->exists(flag));
          ASSERT_EQ(launch.args.size(), 3u);
          EXPECT_EQ(launch.args[0], "--elevated-worker");
          // The task file has to be read now, because the run removes it before it returns.
          seen_task = ctx.fs->read_file(launch.args[1]).value_or("unreadable");
          // The result goes to the path derived from the task file, where the program looks for it
          // once the launch is over.
          if (c.result)
            (void)ctx.fs->write_file(elevated::elevated_result_path(launch.args[1]), *c.result);
          if (c.cancel_during_prompt) {
            // There is no process to stop yet, so the cancel succeeds by leaving the flag. It
            // comes before the decline lines, which are then reported as an abort and not as a
            // failed elevation.
            EXPECT_TRUE(cancel_maintenance_process(ctx, table, "sfc-scan"));
          }
          for (const std::string& line : c.lines) on_line(line);
          pids.push_back(entry->pid.load());
        });
    testing::FixedIdentity identity;
    testing::MaintEventRecorder recorder;
    const MaintenancePorts ports{
        ctx,   elevation,         identity, [] { return false; }, maintenance_task_catalog,
        table, recorder.emitter()};
    testing::MaintenanceCalls calls;
    const testing::NewAuditLines new_audit(ctx);
    const Result<std::string> answer =
        calls.call("run_maintenance_task", Json{{"id", "sfc-scan"}}, ports);

    EXPECT_EQ(answer.value_or("error"), c.done);
    // The task is named by its kind and id alone; no command line is handed to the worker.
    EXPECT_EQ(seen_task,
              R"({"version":2,"tasks":[{"kind":"runMaintenanceTask","id":"sfc-scan"}]})");
    const std::vector<MaintEvent> events = recorder.events();
    // Two info lines and the done event are the least a run can send; the check also guards the
    // back() calls below.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.back().name, "maint://done");
    // The final event carries the same JSON as the command's answer, and no output line may follow
    // it.
    EXPECT_EQ(events.back().payload.dump(), c.done);
    EXPECT_EQ(lines_of(events, "stdout"), c.out);
    EXPECT_EQ(lines_of(events, "stderr"), c.err);
    // These two lines open every case, so the table lists just what comes after them.
    std::vector<std::string> info = {"$ sfc.exe /scannow", kRequestLine};
    info.insert(info.end(), c.info.begin(), c.info.end());
    EXPECT_EQ(lines_of(events, "info"), info);
    if (c.lines == ran) {
      EXPECT_EQ(pids, (std::vector<std::uint32_t>{0, 77}));
    }
    EXPECT_EQ(table.find("sfc-scan"), nullptr);
    EXPECT_EQ(leftovers(ctx), std::vector<std::string>{});
    // The cancel's flag stays for the worker that never came; the next run removes it.
    EXPECT_EQ(ctx.fs->read_file(flag).value_or("none"), c.cancel_during_prompt ? "1" : "none");
    const Json done = wire::parse_json(c.done).value_or(Json());
    const auto audit = new_audit.get();
    ASSERT_EQ(audit.size(), 1u);
    // A success is logged without an error. Otherwise the text is built from the answer's code,
    // for example "exit code -1" for a declined prompt.
    EXPECT_EQ(audit[0].error, done.value("ok", false)
                                  ? std::nullopt
                                  : std::optional<std::string>(
                                        "exit code " + std::to_string(done.value("exitCode", 0))));
  }
}

#ifndef _WIN32
// The stand-in's launch starts this test binary as the worker, which runs the build's
// own handlers over the real catalogue; its cmd.exe is a fake that says what it ran.
class StandinWorkerRoad : public ::testing::Test {
 protected:
  // The fake has to stand at the host path of C:\Windows\System32\cmd.exe before the run, so that
  // the worker starts it in place of a real shell.
  void SetUp() override {
    const auto system32 = host("C:\\Windows\\System32");
    std::filesystem::create_directories(system32);
    std::filesystem::copy_file(::corvantix::testing::test_bin_dir() + "/fake_cmd",
                               system32 + "/cmd.exe");
  }
  // Runs even when an ASSERT ended the test early, so a hold set by one test does not reach the
  // next.
  void TearDown() override { root_.ctx().env->unset("CVX_FAKE_CMD_HOLD"); }

  std::string host(const std::string& windows_path) {
    return platform::linux_standin::to_host(root_.host_root(), windows_path);
  }

  // Blocks until the worker has ended, which is why the cancel test calls it on a second thread.
  Result<std::string> run() {
    return calls_.call("run_maintenance_task", Json{{"id", "sfc-scan"}}, ports_);
  }

  // Members are initialised in the order they are declared: the root comes first because the
  // elevation port is built from it, and `ports_` follows everything it is assembled from.
  testing::TempRoot root_;
  std::unique_ptr<platform::Elevation> elevation_ =
      platform::linux_standin::make_elevation(root_.ctx(), root_.host_root());
  std::unique_ptr<platform::ShellIdentity> identity_ = platform::make_system_shell_identity();
  MaintenanceCancelTable table_;
  testing::MaintEventRecorder recorder_;
  const MaintenancePorts ports_{
      root_.ctx(), *elevation_,        *identity_, [] { return false; }, maintenance_task_catalog,
      table_,      recorder_.emitter()};
  testing::MaintenanceCalls calls_;
};

TEST_F(StandinWorkerRoad, TheWorkersOutputIsReplayedWhenItHasEnded) {
  EXPECT_EQ(run().value_or("error"),
            R"({"taskId":"sfc-scan","exitCode":0,"ok":true,"cancelled":false})");
  const std::vector<MaintEvent> events = recorder_.events();
  EXPECT_EQ(lines_of(events, "stdout"), std::vector<std::string>{"ran: sfc.exe /scannow"});
  EXPECT_EQ(lines_of(events, "stderr"), std::vector<std::string>{"fake cmd"});
  // The worker's "[exit] code=0" line arrives here without its prefix, after the two lines the
  // program itself sends.
  EXPECT_EQ(lines_of(events, "info"),
            (std::vector<std::string>{"$ sfc.exe /scannow", kRequestLine, "code=0"}));
  EXPECT_EQ(leftovers(root_.ctx()), std::vector<std::string>{});
}

TEST_F(StandinWorkerRoad, ACancelDuringTheRunReachesTheWorkerThroughTheFlag) {
  // One file, two spellings: the fake is a host program and gets the host path, while the
  // context's file system is asked with the Windows path.
  const std::string held = root_.path("held");
  root_.ctx().env->set("CVX_FAKE_CMD_HOLD", host(held));
  // A future from std::async waits in its destructor, so if an ASSERT below ends the test, the run
  // still finishes before the fixture is taken down.
  auto running = std::async(std::launch::async, [this] { return run(); });
  // The worker's command is running once the fake has made its file; the limit only
  // guards a hang.
  for (int i = 0; i < 6000 && !root_.ctx().fs->exists(held); ++i) {
    // 6000 rounds of 10 ms give the worker about a minute to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A cancel sent before the command runs would exercise a different path, so the test stops here
  // if the file never appeared.
  ASSERT_TRUE(root_.ctx().fs->exists(held));
  EXPECT_EQ(calls_.call("cancel_maintenance_task", Json{{"id", "sfc-scan"}}, ports_).value_or(""),
            "true");
  // The code is 1 and not -1 as for a cancel at the prompt, because this worker still delivered a
  // result.
  EXPECT_EQ(running.get().value_or("error"),
            R"({"taskId":"sfc-scan","exitCode":1,"ok":false,"cancelled":true})");
  const std::vector<MaintEvent> events = recorder_.events();
  // This "Aborted by user." is the worker's, replayed from its message; the program adds its own
  // line with the "[Corvantix]" prefix to the info lines.
  EXPECT_EQ(lines_of(events, "stderr"), (std::vector<std::string>{"fake cmd", "Aborted by user."}));
  const std::vector<std::string> info = lines_of(events, "info");
  ASSERT_EQ(info.size(), 4u);
  // Just the prefix is checked, because the code of an interrupted command is left open.
  EXPECT_TRUE(info[2].starts_with("code=")) << info[2];
  EXPECT_EQ(info[3], "[Corvantix] Aborted by user.");
  // This time a worker came, so the flag must be gone, unlike after a cancel followed by a
  // declined prompt.
  EXPECT_FALSE(
      root_.ctx().fs->exists(elevated::maintenance_cancel_flag_path(root_.ctx(), "sfc-scan")));
  EXPECT_EQ(leftovers(root_.ctx()), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace corvantix::maintenance
