// The elevated client: what it hands the launcher, every transcript and result file to
// its outcome, and no task or result file left behind in any of them.
#include "elevated/client.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/winpath.h"
#include "elevated/launch_script.h"
#include "platform/hashing.h"
#include "support/temp_root.h"
#include "support/test_paths.h"
#ifndef _WIN32
#include "platform/linux/standin.h"
#endif

namespace corvantix::elevated {
namespace {

// Plays one launcher transcript; before the lines it writes `result` (when given) where
// the worker would, and it keeps what it was asked to start and the task file's bytes.
class ScriptedElevation final : public platform::Elevation {
 public:
  // Keeps a reference to the context but its own copies of the lines, the result and the start
  // error, so the context has to outlive this object. The tests declare the root first for that
  // reason.
  ScriptedElevation(const platform::Context& ctx, std::vector<std::string> lines,
                    std::optional<std::string> result, std::optional<std::string> start_error)
      : ctx_(ctx),
        lines_(std::move(lines)),
        result_(std::move(result)),
        start_error_(std::move(start_error)) {}

  std::optional<bool> known_elevation() const override { return false; }

  // Stands in for one elevated run: it records the request, then fails at once or plays the
  // worker's part by reading the task file, writing the result and feeding the lines to the
  // handler. The order matters, because the result has to exist by the time the client has seen
  // the exit line and looks for it.
  Status launch(const platform::ElevatedLaunch& launch,
                const platform::LineHandler& on_line) const override {
    // Recorded ahead of the start error, so the request can be inspected after a failed start too.
    seen = launch;
    // A failed start comes back as the status itself, with no line played and no result file
    // written.
    if (start_error_) return make_error(*start_error_);
    // The arguments are the worker switch, the task file and the digest. The check keeps the index
    // below in range; with another count the lines are still played, but no file is touched.
    if (launch.args.size() == 3) {
      // The bytes have to be taken during the launch, since the task file is expected to be gone
      // once the run returns. A failed read leaves the word "unreadable", which then shows up in
      // the comparison.
      task_bytes = ctx_.fs->read_file(launch.args[1]).value_or("unreadable");
      // The result goes in whatever the transcript says, so a declined or broken run can also have
      // a result file that the client must remove.
      if (result_) (void)ctx_.fs->write_file(elevated_result_path(launch.args[1]), *result_);
    }
    for (const std::string& line : lines_) on_line(line);
    return Status::success();
  }

  // Mutable because the interface declares launch() const, while the test reads both values after
  // the run.
  mutable platform::ElevatedLaunch seen;
  mutable std::string task_bytes;

 private:
  const platform::Context& ctx_;
  std::vector<std::string> lines_;
  std::optional<std::string> result_;
  std::optional<std::string> start_error_;
};

class FixedIdentity final : public platform::ShellIdentity {
 public:
  // Takes a Result rather than a plain string, so a case can also pass an error and make the
  // lookup of the own executable fail.
  explicit FixedIdentity(Result<std::string> executable) : executable_(std::move(executable)) {}
  Result<std::string> current_executable() const override { return executable_; }
  std::uint32_t set_process_app_id(const std::string&) const override { return 0; }
  Status write_shortcut(const platform::ShortcutSpec&) const override { return Status::success(); }

 private:
  Result<std::string> executable_;
};

// Lists the names in the context's Temp folder that begin with the client's file prefix; the tests
// compare the list with an empty one. A folder that cannot be listed also gives an empty list.
std::vector<std::string> leftovers(const platform::Context& ctx) {
  std::vector<std::string> out;
  const std::string temp = ctx.folders->path(platform::KnownFolder::Temp).value_or("");
  auto entries = ctx.fs->list_dir(temp);
  if (!entries) return out;
  for (const auto& e : *entries) {
    if (e.name.starts_with("corvantix-elev-")) out.push_back(e.name);
  }
  return out;
}

// Flattens a run into one string, so a table row can state its outcome as text. A run with one
// good result gives "results: ok Removed", an empty result list gives just "results:", and a
// failed run gives its formatted error.
std::string outcome_text(const ElevatedRunResult& run) {
  if (!run.ok()) return format_elevated_run_error(*run.error);
  std::string out = "results:";
  for (const ElevatedResult& r : run.results)
    out += std::string(r.ok ? " ok " : " failed ") + r.message;
  return out;
}

constexpr const char* kExe = "C:\\Program Files\\Corvantix\\corvantix.exe";

TEST(ElevatedClient, EveryTranscriptAndResultFileGivesItsOutcomeAndLeavesNoFile) {
  // The last two members have defaults, so rows that start normally from a known executable leave
  // them out. A row that sets the executable must spell out the start error before it.
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    std::optional<std::string> result;
    std::string outcome;
    std::optional<std::string> start_error = std::nullopt;
    Result<std::string> executable = std::string(kExe);
  };
  // A valid result for one task. Rows for a declined prompt, a missing exit line and an unknown
  // executable carry it too, to show that a good result file does not turn those runs into
  // successes.
  const std::string done = R"({"version":2,"results":[{"ok":true,"message":"Removed"}]})";
  // One task is sent in each case, so an empty result list is one short and still has to come back
  // as it is. In the damaged result, column 35 is the brace that closes {"ok":true}, counted from
  // 1: the object starts at column 25, and its end is where the missing message is certain.
  const Case cases[] = {
      {"the worker's results", {"PID:4", "EXIT:0"}, done, "results: ok Removed"},
      {"fewer results than tasks come back unchanged",
       {"EXIT:0"},
       R"({"version":2,"results":[]})",
       "results:"},
      {"a declined prompt",
       {"ERRCODE:1223", "ERR:The operation was canceled by the user."},
       done,
       "Elevation cancelled (UAC declined)"},
      {"another launch error",
       {"ERR:Access is denied."},
       std::nullopt,
       "Failed to launch elevated worker: Access is denied."},
      {"a worker failure", {"PID:4", "EXIT:4"}, std::nullopt, "Elevated worker exited with code 4"},
      {"no exit line",
       {"PID:4"},
       done,
       "Failed to launch elevated worker: elevated wrapper produced no EXIT line"},
      {"no result file", {"EXIT:0"}, std::nullopt, "Elevated worker produced no result"},
      {"a result that is not UTF-8",
       {"EXIT:0"},
       std::string("{\"version\":2,\xFF"),
       "Elevated worker produced no result"},
      {"a damaged result",
       {"EXIT:0"},
       std::string(R"({"version":2,"results":[{"ok":true}]})"),
       "Cannot parse elevated worker result: missing field `message` at line 1 column 35"},
      {"another protocol version",
       {"EXIT:0"},
       std::string(R"({"version":3,"results":[]})"),
       "Cannot parse elevated worker result: protocol version mismatch (got 3, want 2)"},
      {"PowerShell cannot be started",
       {},
       std::nullopt,
       "Failed to launch elevated worker: The system cannot find the file specified. (os error 2)",
       std::string("The system cannot find the file specified. (os error 2)")},
      {"the own executable is unknown",
       {"EXIT:0"},
       done,
       "I/O error: no module name",
       std::nullopt,
       make_error("no module name")},
  };
  for (const Case& c : cases) {
    // A new root per case gives each one its own Temp folder, so a file left by one case cannot be
    // blamed on the next.
    testing::TempRoot root;
    ScriptedElevation elevation(root.ctx(), c.lines, c.result, c.start_error);
    FixedIdentity identity(c.executable);
    // The device id does not matter here: the scripted launcher starts no process, so nothing is
    // removed.
    const ElevatedRunResult run = run_elevated_tasks(
        ElevatedClientPorts{root.ctx(), elevation, identity}, {RemovePnpDevice{"USB\\X"}});
    EXPECT_EQ(outcome_text(run), c.outcome) << c.label;
    EXPECT_EQ(leftovers(root.ctx()), std::vector<std::string>{}) << c.label;
  }
}

// Follows one request from the client to the launcher and checks that the arguments, the file's
// bytes, the digest and the script all describe the same request.
TEST(ElevatedClient, TheWorkerGetsTheTaskFileAndTheDigestOfItsBytes) {
  testing::TempRoot root;
  ScriptedElevation elevation(root.ctx(), {"EXIT:0"}, R"({"version":2,"results":[]})",
                              std::nullopt);
  FixedIdentity identity{std::string(kExe)};
  std::vector<ElevatedTask> tasks = {RemoveDriver{"oem1.inf", true}, SetTweak{"x", false}};
  // Built with the same serializer the client's module offers, so this pins the hand-over of the
  // bytes and not the wire format.
  const std::string expected_bytes =
      serialize_elevated_request(ElevatedRequest{ELEVATED_PROTOCOL_VERSION, tasks});
  (void)run_elevated_tasks(ElevatedClientPorts{root.ctx(), elevation, identity}, tasks);

  const platform::ElevatedLaunch& seen = elevation.seen;
  // An assertion that stops the test, because the lines below index into the arguments.
  ASSERT_EQ(seen.args.size(), 3u);
  EXPECT_EQ(seen.executable, kExe);
  EXPECT_EQ(seen.args[0], "--elevated-worker");
  // The fallback "?" is no folder's path, so an unresolved Temp folder fails the comparison.
  EXPECT_EQ(winpath::parent(seen.args[1]),
            root.ctx().folders->path(platform::KnownFolder::Temp).value_or("?"));
  EXPECT_EQ(elevation.task_bytes, expected_bytes);
  // Hashes the expected bytes, not the ones read back. Together with the check above, this ties
  // the digest to the content that was really in the file.
  EXPECT_EQ(seen.args[2],
            platform::to_hex(platform::sha256_of(*root.ctx().hashing, expected_bytes)));
  // The file's name is chosen inside the client, so the expected script is composed from the path
  // and digest that the launcher was handed.
  EXPECT_EQ(seen.windows_script, compose_launch_script(kExe, seen.args[1], seen.args[2]));
}

#ifndef _WIN32
// The Linux stand-in starts this test binary as the worker, which runs the build's own
// table of task handlers: pnputil is a recording stand-in in the root's System32.
class StandinRoad : public ::testing::Test {
 protected:
  // Puts the recorder under the name pnputil.exe into the root's System32. The directory has to
  // exist before the copy, and the recorder's log is expected beside the program, with ".calls"
  // added to its name.
  void SetUp() override {
    const auto system32 =
        platform::linux_standin::to_host(root_.host_root(), "C:\\Windows\\System32");
    std::filesystem::create_directories(system32);
    std::filesystem::copy_file(::corvantix::testing::test_bin_dir() + "/cvx_record",
                               system32 + "/pnputil.exe");
    calls_ = system32 + "/pnputil.exe.calls";
  }

  // The log's path is a host path, while the context's file system takes Windows paths, hence the
  // conversion. "none" means that there is no readable log, as when the tool was not started.
  std::string calls() {
    auto text =
        root_.ctx().fs->read_file(platform::linux_standin::from_host(root_.host_root(), calls_));
    return text ? *text : "none";
  }

  testing::TempRoot root_;
  std::string calls_;
};

// Sends one good task and two that must be refused. The id with blanks around it is trimmed and
// reaches pnputil, "/force" is refused because it could pass for a switch, and the unknown app id
// fails by name. The refusals do not stop the batch, and the log holds a single call.
TEST_F(StandinRoad, OneBatchComesBackWithOneResultPerTaskInOrder) {
  auto elevation = platform::linux_standin::make_elevation(root_.ctx(), root_.host_root());
  auto identity = platform::make_system_shell_identity();
  const ElevatedRunResult run =
      run_elevated_tasks(ElevatedClientPorts{root_.ctx(), *elevation, *identity},
                         {RemovePnpDevice{" USB\\VID_1&PID_2\\3 "}, RemovePnpDevice{"/force"},
                          RemoveAppxAllUsers{"xbox-app"}});
  EXPECT_EQ(outcome_text(run),
            "results: ok Removed failed Instance id must not start with a switch character failed "
            "Unknown bloatware id 'xbox-app'");
  EXPECT_EQ(calls(), "[/remove-device] [USB\\VID_1&PID_2\\3] [/force]\n");
  EXPECT_EQ(leftovers(root_.ctx()), std::vector<std::string>{});
}

TEST_F(StandinRoad, ADeclinedPromptStartsNothing) {
  root_.ctx().env->set("CORVANTIX_STANDIN_UAC", "decline");
  auto elevation = platform::linux_standin::make_elevation(root_.ctx(), root_.host_root());
  auto identity = platform::make_system_shell_identity();
  const ElevatedRunResult run = run_elevated_tasks(
      ElevatedClientPorts{root_.ctx(), *elevation, *identity}, {RemovePnpDevice{"USB\\X"}});
  root_.ctx().env->unset("CORVANTIX_STANDIN_UAC");
  EXPECT_EQ(outcome_text(run), "Elevation cancelled (UAC declined)");
  // The error text alone would not prove that nothing ran; the absent log shows that pnputil was
  // not called.
  EXPECT_EQ(calls(), "none");
  EXPECT_EQ(leftovers(root_.ctx()), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace corvantix::elevated
