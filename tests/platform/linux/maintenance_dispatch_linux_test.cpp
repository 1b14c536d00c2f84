// The maintenance rows through the command driver as a child process on its own stand-in
// drive: the list, an in-process run with a fake cmd, an unknown id, the honest failure
// of a drive without cmd.exe, and an elevated task through the stand-in worker (the
// driver itself, started as the worker). Every run leaves one "maintenance" audit line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cleanup/audit_log.h"
#include "commands/driver_harness.h"
#include "platform/linux/standin.h"
#include "support/test_paths.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using wire::Json;

// What one driver process wrote, sorted into its answer and the events it sent on the way.
struct Call {
  Json reply;
  std::vector<Json> events;  // in order: {"event": name, "payload": ...}
};

// Each call() starts a new driver process, but the calls of one test share root_. Files put on the
// drive beforehand are there for the child, and the audit lines of several calls add up in one
// log.
class MaintenanceDispatch : public ::testing::Test {
 protected:
  Call call(const std::string& name, const Json& args) {
    // The id can be fixed, since each child gets a single request.
    const Json request = {{"id", 1}, {"cmd", name}, {"args", args}};
    testing::ChildRun run = testing::run_driver_child(root_, {request.dump()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    Call out;
    for (const std::string& line : run.out) {
      auto message = wire::parse_json(line);
      // Output that is not JSON is passed over. Events and the reply arrive on the same stream and
      // are told apart by their keys; the order of the events is kept.
      if (!message) continue;
      if (message->contains("event")) out.events.push_back(*message);
      if (message->contains("id") && message->at("id") == 1) out.reply = *message;
    }
    return out;
  }

  // Puts the fake_cmd test program where the driver looks for cmd.exe. It must be called before
  // call(), or the task fails to start.
  void install_fake_cmd() {
    const std::string system32 =
        platform::linux_standin::to_host(root_.host_root(), "C:\\Windows\\System32");
    std::filesystem::create_directories(system32);
    std::filesystem::copy_file(::corvantix::testing::test_bin_dir() + "/fake_cmd",
                               system32 + "/cmd.exe",
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Reads the log the child left on the shared drive, through this process's own context, and
  // keeps the maintenance lines in the order they were written.
  std::vector<cleanup::AuditEntry> audit() {
    std::vector<cleanup::AuditEntry> out;
    for (cleanup::AuditEntry& e : cleanup::read_audit_log(root_.ctx())) {
      if (e.action == "maintenance") out.push_back(std::move(e));
    }
    return out;
  }

  // Builds an expected line event. Whole events are compared, so an extra or missing key in the
  // payload also fails.
  static Json line(const std::string& stream, const std::string& text, const std::string& id) {
    return {{"event", "maint://line"},
            {"payload", {{"line", text}, {"stream", stream}, {"taskId", id}}}};
  }

  testing::TempRoot root_;
};

std::string golden() {
  std::ifstream in(::corvantix::testing::fixtures_dir() + "/maintenance/maintenance_tasks.json",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(MaintenanceDispatch, ListsTheTwelveTasks) {
  const Call listed = call("list_maintenance_tasks", Json::object());
  // The fixture is compared as parsed JSON, so its layout doesn't matter. If it can't be parsed, a
  // default Json takes its place and does not match the list.
  EXPECT_EQ(listed.reply.at("ok"), wire::parse_json(golden()).value_or(Json()));
  EXPECT_TRUE(listed.events.empty());
}

TEST_F(MaintenanceDispatch, FlushDnsRunsInProcessWithItsLinesThenDone) {
  install_fake_cmd();
  const Call run = call("run_maintenance_task", {{"id", "net-flushdns"}});
  // The same object is expected twice: as the reply and as the payload of the done event.
  const Json result = {
      {"taskId", "net-flushdns"}, {"exitCode", 0}, {"ok", true}, {"cancelled", false}};
  EXPECT_EQ(run.reply.at("ok"), result);
  // Four events are the command line, one line from each pipe and the done event. ASSERT, because
  // they are indexed below.
  ASSERT_EQ(run.events.size(), 4u);
  EXPECT_EQ(run.events[0], line("info", "$ ipconfig.exe /flushdns", "net-flushdns"));
  // The two pipes interleave in no fixed order.
  const std::set<Json> streamed = {run.events[1], run.events[2]};
  EXPECT_EQ(streamed, (std::set<Json>{line("stdout", "ran: ipconfig.exe /flushdns", "net-flushdns"),
                                      line("stderr", "fake cmd", "net-flushdns")}));
  EXPECT_EQ(run.events[3], (Json{{"event", "maint://done"}, {"payload", result}}));
  const auto lines = audit();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].target, "net-flushdns");
  EXPECT_TRUE(lines[0].ok);
  EXPECT_EQ(lines[0].error, std::nullopt);
}

// The two failures differ in how far they get: an unknown id ends before any event, while a known
// task first announces its command.
TEST_F(MaintenanceDispatch, AnUnknownIdAndAMissingCmdAreRefusedAndAudited) {
  const Call unknown = call("run_maintenance_task", {{"id", "x"}});
  EXPECT_EQ(unknown.reply.at("err"), "unknown task: x");
  EXPECT_TRUE(unknown.events.empty());

  // A fresh stand-in drive has no cmd.exe: the run fails with the system's text after
  // the "$ " line, and no done event.
  const Call missing = call("run_maintenance_task", {{"id", "net-flushdns"}});
  EXPECT_EQ(missing.reply.at("err"), "No such file or directory (os error 2)");
  ASSERT_EQ(missing.events.size(), 1u);
  EXPECT_EQ(missing.events[0], line("info", "$ ipconfig.exe /flushdns", "net-flushdns"));

  const auto lines = audit();
  // Both failed calls are audited with the error the caller saw, in the order they were made.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].target, "x");
  EXPECT_EQ(lines[0].error, "unknown task: x");
  EXPECT_EQ(lines[1].error, "No such file or directory (os error 2)");
}

// The driver hands the task to a worker process, and the caller sees the worker's lines as events
// of the same kind as those of an in-process run.
TEST_F(MaintenanceDispatch, AnElevatedTaskGoesThroughTheStandinWorker) {
  install_fake_cmd();
  const Call run = call("run_maintenance_task", {{"id", "sfc-scan"}});
  const Json result = {{"taskId", "sfc-scan"}, {"exitCode", 0}, {"ok", true}, {"cancelled", false}};
  EXPECT_EQ(run.reply.at("ok"), result);
  // Unlike the in-process run, the order is fully fixed here: stdout comes before stderr. Two more
  // lines appear, the notice before the worker starts and its exit code at the end.
  EXPECT_EQ(
      run.events,
      (std::vector<Json>{
          line("info", "$ sfc.exe /scannow", "sfc-scan"),
          line("info", "[Corvantix] Requesting administrator privileges via UAC\u2026", "sfc-scan"),
          line("stdout", "ran: sfc.exe /scannow", "sfc-scan"),
          line("stderr", "fake cmd", "sfc-scan"),
          line("info", "code=0", "sfc-scan"),
          {{"event", "maint://done"}, {"payload", result}},
      }));
  // Driver and worker both take part, yet the run is audited once.
  ASSERT_EQ(audit().size(), 1u);
}

}  // namespace
}  // namespace corvantix
