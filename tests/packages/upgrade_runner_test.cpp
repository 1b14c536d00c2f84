// The upgrade runner against fake managers: tests/tools/fake_powershell put where
// PowerShell lives, and a copy of it standing in for winget.
#include "packages/upgrade_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "core/text.h"
#include "support/event_recorder.h"
#include "support/fake_powershell.h"
#include "support/temp_root.h"
#include "support/test_paths.h"
#include "wire/json.h"

namespace corvantix::packages {
namespace {

using std::chrono::seconds;

using Events = testing::EventRecorder;
using Event = testing::RecordedEvent;

// Waits for a line event with exactly this payload text; the tests use it to know that the manager
// is running before they act on it.
bool await_line(Events& events, const std::string& text) {
  return events.await_payload(kUpgradeLineEvent, text);
}

// Uses the payload builder of the maintenance module, so the tests compare complete payloads
// without repeating their JSON here.
std::string line_event(std::string_view task, std::string_view stream, std::string_view line) {
  return maintenance::maint_line_payload(task, stream, line);
}

std::string helper_program(const std::string& name) {
#ifdef _WIN32
  // The host path is put on drive Z:, where Wine by default shows the host's root folder, and the
  // separators are turned into backslashes for a Windows path.
  std::string p = "Z:" + testing::test_bin_dir() + "/" + name + ".exe";
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
#else
  return testing::test_bin_dir() + "/" + name;
#endif
}

// Each test gets its own root folder, fake PowerShell, fake winget, cancel table and event list. A
// test writes the recordings the fakes play back, runs an upgrade through ports(), and then checks
// the events, the recorded calls or the table.
class UpgradeRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    powershell_ = std::make_unique<testing::FakePowerShell>(root_);
    if (!powershell_->installed()) GTEST_SKIP() << "the fake PowerShell cannot be put in place";
    // Set before the copy is made, so TearDown also takes back a copy that was only partly put in
    // place. The folder name contains a space on purpose of the path handling being exercised.
    winget_ = root_.path("Fake Winget\\winget.exe");
    ASSERT_TRUE(testing::put_test_program(root_, "fake_powershell", winget_));
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp; the path is still empty then and there is nothing
    // to take back.
    if (!winget_.empty()) testing::take_back_test_program(root_, winget_);
  }

  UpgradePorts ports() {
    // Starts from the real ports, so process launching and the PowerShell lookup are the
    // production ones; winget's lookup and the table are replaced. The result is built anew
    // because the table has to be the fixture's own, which the tests inspect afterwards.
    UpgradePorts p = system_upgrade_ports(root_.ctx(), events_.emitter());
    p.winget = [this] { return std::optional<std::string>(winget_); };
    return {p.processes, p.winget, p.powershell, table_, p.emit};
  }
  void winget_answer(const std::string& name, const std::string& recording) {
    (void)root_.ctx().fs->create_directories(winget_ + ".answers");
    // The write takes a path relative to the root, so the root's folder and the separator after it
    // are cut off the front of winget_.
    root_.write(winget_.substr(root_.dir().size() + 1) + ".answers\\" + name, recording);
  }
  std::vector<wire::Json> winget_calls() {
    std::vector<wire::Json> out;
    auto text = root_.ctx().fs->read_file(winget_ + ".calls");
    // Without a calls file the fake was never started, and that reads as an empty list.
    if (!text) return out;
    // The file holds one JSON object per line; the piece after the last line feed is empty and is
    // skipped.
    for (const std::string& line : split_collect(*text, '\n')) {
      if (!line.empty()) out.push_back(wire::Json::parse(line));
    }
    return out;
  }
  // A host path of the root's folder that a helper program can wait for.
  std::string gate(const std::string& name) {
#ifdef _WIN32
    return root_.path(name);
#else
    // Here the helper is a host program and cannot use the root's Windows-style path, so it gets
    // the host's name for the same file.
    return testing::host_path(root_, root_.path(name)).string();
#endif
  }
  // Creating the file is the signal; the name must be the one given to gate().
  void open_gate(const std::string& name) { root_.write(name, "1"); }

  // Declared first and so destroyed last: the fake PowerShell was built on this root and must go
  // before it.
  testing::TempRoot root_;
  std::unique_ptr<testing::FakePowerShell> powershell_;
  std::string winget_;
  UpgradeCancelTable table_;
  Events events_;
};

// Runs the same output with exit codes 0 and 1 and compares the complete event list, so an extra,
// lost or reordered event fails. A non-zero exit code is still a successful call with a result;
// just its ok field is false.
TEST_F(UpgradeRunnerTest, StreamsTheInfoLineEveryOutputLineAndTheResult) {
  struct Case {
    int exit_code;
    bool ok;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exit_code);
    // A recorder for this case alone hides the fixture's, so the second pass does not see the
    // events of the first.
    Events events;
    // In a raw line the escapes reach the fake as a backslash and a letter, which lets the
    // recording place each CR and LF exactly. The standard error line must not appear among the
    // events.
    powershell_->answer("a" + std::to_string(c.exit_code),
                        "#raw progress 10%\\r progress 50%\\r\\n\n"
                        "plain line\n"
                        "#stderr a warning nobody sees\n"
                        "#raw crlf line\\r\\n\n"
                        "\n"
                        "#raw a\\rb\\r\\r\\n\n"
                        "#raw last without a line feed\n"
                        "#exit " +
                            std::to_string(c.exit_code) + "\n");
    UpgradePorts p = ports();
    p.emit = events.emitter();
    Result<maintenance::ToolRunResult> result = run_package_upgrade(p, "npm", "left-pad");
    ASSERT_TRUE(result) << result.error();
    // The fields are the task id, the exit code, ok and cancelled. The task id of an npm package
    // is "npm::" and its name.
    const maintenance::ToolRunResult expected{"npm::left-pad", c.exit_code, c.ok, false};
    EXPECT_EQ(*result, expected);
    std::vector<std::string> seen;
    for (const Event& e : events.events()) seen.push_back(e.name + " " + e.payload);
    const std::string line = std::string(kUpgradeLineEvent) + " ";
    // The sequence is the info line, one event per output line, then the done event. An empty line
    // is an event too, and so is a last line without a line feed. From "a\\rb\\r\\r\\n" one CR
    // goes and "a\\rb\\r" is left.
    EXPECT_EQ(
        seen,
        (std::vector<std::string>{
            line + line_event("npm::left-pad", "info", "$ npm install -g left-pad@latest"),
            // Only the CR before a LF goes; the others stay inside the line.
            line + line_event("npm::left-pad", "stdout", "progress 10%\r progress 50%"),
            line + line_event("npm::left-pad", "stdout", "plain line"),
            line + line_event("npm::left-pad", "stdout", "crlf line"),
            line + line_event("npm::left-pad", "stdout", ""),
            line + line_event("npm::left-pad", "stdout", "a\rb\r"),
            line + line_event("npm::left-pad", "stdout", "last without a line feed"),
            std::string(kUpgradeDoneEvent) + " " + maintenance::tool_run_result_to_json(expected),
        }));
  }
  // A finished run must not leave its entry behind, or a later cancel would aim at a process that
  // has ended.
  EXPECT_EQ(table_.find("npm::left-pad"), nullptr);
}

// The script text stays the same for all packages of a source and the id travels in the
// environment, so PowerShell does not parse the id as code. The line shown to the user has the id
// filled in instead.
TEST_F(UpgradeRunnerTest, HandsScoopAndNpmIdsOverInAVariableByteForByte) {
  struct Case {
    const char* source;
    const char* id;
    const char* script;
    const char* shown;
  } cases[] = {
      {"npm", "@scope/name", "npm install -g \"$($env:CORVANTIX_PACKAGE_ID)@latest\" 2>&1\n",
       "$ npm install -g @scope/name@latest"},
      // PowerShell would read a bare @x in the text as splatting and run "scoop update".
      {"scoop", "@x", "scoop update $env:CORVANTIX_PACKAGE_ID 6>&1\n", "$ scoop update @x"},
      {"scoop", "extras/vscode", "scoop update $env:CORVANTIX_PACKAGE_ID 6>&1\n",
       "$ scoop update extras/vscode"},
  };
  // The fake's call list grows over the whole test, so the expected size rises by one with each
  // case and the newest call is the last.
  std::size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    powershell_->answer("b" + std::to_string(n), "done\n");
    ASSERT_TRUE(run_package_upgrade(ports(), c.source, c.id));
    const std::vector<wire::Json> calls = powershell_->calls();
    ASSERT_EQ(calls.size(), ++n);
    const wire::Json& call = calls.back();
    // The expected array is dumped and parsed again so that its strings have the same JSON form as
    // those read from the calls file.
    EXPECT_EQ(call.at("args"), wire::Json::parse(wire::Json::array({"-NoProfile", "-NonInteractive",
                                                                    "-ExecutionPolicy", "Bypass",
                                                                    "-Command", c.script})
                                                     .dump()));
    // The fallback "(unset)" makes an absent variable show up as a wrong value.
    EXPECT_EQ(call.at("env").value(std::string(kPackageIdVariable), std::string("(unset)")), c.id);
    // The shown command is searched for in its JSON form, with quotes and escapes, because the
    // payload is JSON text.
    EXPECT_NE(events_.events().at(0).payload.find(wire::Json(c.shown).dump()), std::string::npos);
    // Without this, the first event looked at in the next case would still be this one's info
    // line.
    events_.clear();
  }
}

// The source is compared with its case, and the error repeats the refused value in full. A leading
// dash is refused for all three sources, because the manager would read such an id as an option.
// Other characters are checked for scoop and npm, whereas a winget id may hold spaces and
// punctuation.
TEST_F(UpgradeRunnerTest, RefusesUnknownSourcesAndUnsafeIdsBeforeAnyEvent) {
  const std::string longest(200, 'a');
  struct Case {
    const char* label;
    std::string source;
    std::string id;
    std::string error;  // empty: accepted
  } cases[] = {
      {"200 characters", "npm", longest, ""},
      {"201 characters", "npm", longest + "b", "rejected unsafe package id: " + longest + "b"},
      {"empty", "scoop", "", "rejected unsafe package id: "},
      {"a space", "npm", "left pad", "rejected unsafe package id: left pad"},
      {"a quote", "scoop", "git'", "rejected unsafe package id: git'"},
      {"a semicolon", "npm", "a;calc", "rejected unsafe package id: a;calc"},
      {"a dollar", "scoop", "$x", "rejected unsafe package id: $x"},
      {"all allowed", "npm", "@A-z_0.9+x/y", ""},
      {"an option for npm", "npm", "-x", "rejected unsafe package id: -x"},
      {"an option for scoop", "scoop", "--global", "rejected unsafe package id: --global"},
      {"an option for winget", "winget", "-h", "rejected unsafe package id: -h"},
      {"a winget id is not checked", "winget", "Vendor App; & 'x'", ""},
      {"source case", "WinGet", "Git.Git", "unknown source: WinGet"},
      {"source unknown", "choco", "git", "unknown source: choco"},
  };
  // Silent recordings for the accepted cases: they print nothing and exit with 0.
  powershell_->answer("c", "#exit 0\n");
  winget_answer("c", "#exit 0\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    events_.clear();
    Result<maintenance::ToolRunResult> result = run_package_upgrade(ports(), c.source, c.id);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << result.error();
      // The info line and the done event; with a silent manager there is nothing between them.
      EXPECT_EQ(events_.events().size(), 2u);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
      // A refused request must leave no info line, since nothing was started.
      EXPECT_TRUE(events_.events().empty());
    }
  }
}

// The id goes to winget as one element of the argument list, without a shell or added quotes.
TEST_F(UpgradeRunnerTest, AWingetIdWithSpacesIsOneArgument) {
  winget_answer("a", "Found Vendor App [Vendor App Id] Version 2.0\n");
  Result<maintenance::ToolRunResult> result =
      run_package_upgrade(ports(), "winget", "Vendor App Id");
  ASSERT_TRUE(result) << result.error();
  // A winget task id is the bare package id, without the "winget::" that the other sources' form
  // would suggest.
  EXPECT_EQ(result->task_id, "Vendor App Id");
  const std::vector<wire::Json> calls = winget_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].at("args"),
            wire::Json::parse(R"(["upgrade","--id","Vendor App Id","--silent",)"
                              R"("--accept-package-agreements","--accept-source-agreements"])"));
  // The shown command is shorter than the real one: the two flags that accept agreements are left
  // out.
  EXPECT_EQ(line_event("Vendor App Id", "info", "$ winget upgrade --id Vendor App Id --silent"),
            events_.events().at(0).payload);
}

// The info line is sent before winget is looked up, so the user sees which command was meant even
// though the call then fails.
TEST_F(UpgradeRunnerTest, AMissingWingetFailsAfterTheInfoLine) {
  UpgradePorts p = ports();
  p.winget = [] { return std::optional<std::string>(); };
  Result<maintenance::ToolRunResult> result = run_package_upgrade(p, "winget", "Git.Git");
  ASSERT_FALSE(result);
  const std::vector<Event> seen = events_.events();
  ASSERT_EQ(seen.size(), 1u);  // no "upd://done"
  EXPECT_EQ(seen[0].payload,
            line_event("Git.Git", "info", "$ winget upgrade --id Git.Git --silent"));
  // No process was started, so no cancel entry may exist either.
  EXPECT_EQ(table_.find("Git.Git"), nullptr);
}

TEST_F(UpgradeRunnerTest, CancelKillsTheManagerAndWhatItStarted) {
  // The fake starts a helper that would hold the pipe open until the gate opens, and
  // waits for it: only a killed tree lets the run end first.
  powershell_->answer(
      "d", "started\n#run " + helper_program("cvx_gate") + " " + gate("never") + " late\n");
  UpgradePorts p = ports();
  // The run blocks until the manager ends, so it needs its own thread while this one cancels it.
  auto run = std::async(std::launch::async, [&] { return run_package_upgrade(p, "scoop", "git"); });
  ASSERT_TRUE(await_line(events_, "started"));
  // The entry goes in just after the start; the line may come first.
  const auto limit = std::chrono::steady_clock::now() + seconds(60);
  // Cancelling before the entry exists would find nothing, so the test polls for it, for at most
  // 60 seconds.
  while (!table_.find("scoop::git") && std::chrono::steady_clock::now() < limit) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(cancel_package_upgrade(table_, "scoop::git"));
  // The gate is still closed here, so a run that ends did not wait for the helper to finish
  // normally.
  ASSERT_EQ(run.wait_for(seconds(60)), std::future_status::ready);
  Result<maintenance::ToolRunResult> result = run.get();
  ASSERT_TRUE(result) << result.error();
  // A cancelled run is still a successful call; the result tells it apart through cancelled, with
  // ok false.
  EXPECT_TRUE(result->cancelled);
  EXPECT_FALSE(result->ok);
  for (const Event& e : events_.events()) EXPECT_EQ(e.payload.find("late"), std::string::npos);
  // Finished: nothing to cancel.
  EXPECT_FALSE(cancel_package_upgrade(table_, "scoop::git"));
  // Lets a helper that outlived the cancel end instead of waiting on.
  open_gate("never");
}

// Unlike the recording of the cancel test, this one starts the helper without waiting for it,
// touches "exited" and ends. The helper inherited standard output, so the run has to go on reading
// until the helper closes it too.
TEST_F(UpgradeRunnerTest, ADescendantHoldingThePipeOpenDelaysTheEnd) {
  powershell_->answer("e", "#spawn " + helper_program("cvx_gate") + " " + gate("gate") +
                               " late-line\n#touch " + gate("exited") + "\n#exit 0\n");
  UpgradePorts p = ports();
  auto run = std::async(std::launch::async, [&] { return run_package_upgrade(p, "npm", "x"); });
  const auto limit = std::chrono::steady_clock::now() + seconds(60);
  // The file shows that the manager has got past starting the helper; from then on just the closed
  // gate holds the run back.
  while (!root_.ctx().fs->exists(root_.path("exited")) &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::yield();
  }
  // The manager is done; its descendant still holds standard output.
  EXPECT_NE(run.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  open_gate("gate");
  Result<maintenance::ToolRunResult> result = run.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->ok);
  const std::vector<Event> seen = events_.events();
  ASSERT_GE(seen.size(), 2u);
  // The helper's line arrives before the done event, so nothing printed late is lost and done
  // stays the last event.
  EXPECT_EQ(seen[seen.size() - 2].payload, line_event("npm::x", "stdout", "late-line"));
  EXPECT_EQ(seen.back().name, kUpgradeDoneEvent);
}

// Two runs share one id and therefore one table entry; the second start replaces the first's. Each
// recording has its own gate, so the test decides which run may end.
TEST_F(UpgradeRunnerTest, ACancelReachesOnlyTheNewestRunOfAnIdAndTheFirstToEndClearsIt) {
  winget_answer("1", "first\n#run " + helper_program("cvx_gate") + " " + gate("first") + " a\n");
  winget_answer("2", "second\n#run " + helper_program("cvx_gate") + " " + gate("second") + " b\n");
  UpgradePorts p = ports();
  // Waits until the entry's pid differs from the given one and returns it. With 0 it waits for any
  // started process. After 60 seconds it gives up and returns what is there, or 0 without an
  // entry.
  auto wait_entry = [&](std::uint32_t other) {
    const auto limit = std::chrono::steady_clock::now() + seconds(60);
    for (;;) {
      auto entry = table_.find("Same.Id");
      if ((entry && entry->pid.load() != other) || std::chrono::steady_clock::now() > limit) {
        return entry ? entry->pid.load() : 0u;
      }
      std::this_thread::yield();
    }
  };
  auto first =
      std::async(std::launch::async, [&] { return run_package_upgrade(p, "winget", "Same.Id"); });
  ASSERT_TRUE(await_line(events_, "first"));
  const std::uint32_t first_pid = wait_entry(0);
  auto second =
      std::async(std::launch::async, [&] { return run_package_upgrade(p, "winget", "Same.Id"); });
  ASSERT_TRUE(await_line(events_, "second"));
  // The second run's line can come before its entry, and a cancel sent too early would hit the
  // first run.
  wait_entry(first_pid);

  EXPECT_TRUE(cancel_package_upgrade(table_, "Same.Id"));
  Result<maintenance::ToolRunResult> second_result = second.get();
  ASSERT_TRUE(second_result);
  EXPECT_TRUE(second_result->cancelled);
  // The second run has cleared the id although the first still runs.
  EXPECT_FALSE(cancel_package_upgrade(table_, "Same.Id"));
  // The first run must still be going here, which shows that the cancel did not reach it.
  EXPECT_NE(first.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  open_gate("first");
  Result<maintenance::ToolRunResult> first_result = first.get();
  ASSERT_TRUE(first_result);
  // The first run ends by itself after its gate opens, with exit code 0 and no trace of the
  // cancel.
  EXPECT_FALSE(first_result->cancelled);
  EXPECT_TRUE(first_result->ok);
  open_gate("second");
}

}  // namespace
}  // namespace corvantix::packages
