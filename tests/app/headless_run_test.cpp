// The product executable run as a scheduled run ("--run-pipeline <id>"): a pipeline
// that does not exist (its log lines, its toast, its inbox entry and exit code 64) and
// a stored one that runs to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cleanup/scan_history.h"
#include "commands/driver_harness.h"
#include "common/headless_log.h"
#include "core/text.h"
#include "inbox/notification_inbox.h"
#include "pipelines/pipeline_store.h"
#include "pipelines/run_history.h"
#include "platform/random.h"

namespace corvantix::testing {
namespace {

const std::string kTitle = "Corvantix \u2014 pipeline missing";

// The inbox entry and the arguments of notify-send are both checked against this one text, so the
// two notices cannot drift apart.
std::string missing_body(const std::string& id) {
  return "Scheduled pipeline '" + id +
         "' no longer exists. Open Corvantix to remove the stale schedule.";
}

struct HeadlessRun {
  // Stays -1 when the child could not be started, so the exit code checks of the callers fail too.
  int exit_code = -1;
  std::string err;
};

HeadlessRun run_headless(TempRoot& root, const std::string& id,
                         std::vector<std::pair<std::string, std::optional<std::string>>> env) {
  platform::ProcessSpec spec;
  spec.program = build_root_program("corvantix");
  spec.args = {"--run-pipeline", id};
  spec.env = std::move(env);
  // Points the child at this test's temporary root, so that it reads the pipeline stored there and
  // the test finds its log and inbox. It is added after the caller's variables, which were moved
  // into the spec above.
  if (!root.host_root().empty()) spec.env.emplace_back("CORVANTIX_WINROOT", root.host_root());
  HeadlessRun run;
  auto out = root.ctx().processes->run(spec);
  EXPECT_TRUE(out) << spec.program << ": " << (out ? "" : out.error());
  if (!out) return run;
  run.exit_code = out->exit_code;
  run.err = out->err;
  // Dropping the carriage returns lets the checks of the error text use plain "\n" on every
  // platform.
  std::erase(run.err, '\r');
  return run;
}

// The log's messages from this id's start line on, without their time stamps.
std::vector<std::string> log_messages_of(TempRoot& root, const std::string& id) {
  auto log = root.ctx().fs->read_file(log_file_path(root.ctx()));
  EXPECT_TRUE(log) << log.error();
  if (!log) return {};
  std::string text = *log;
  std::erase(text, '\r');
  std::vector<std::string> messages;
  // The start line holds a local time the test cannot know, as in "[headless] 2024-03-05 07:08:09
  // starting run for pipeline 'x'". Matching its end is enough, because the id is fresh for the
  // run.
  const std::string start_tail = " starting run for pipeline '" + id + "'";
  constexpr std::size_t kStamp = 26;  // "[YYYY-MM-DD HH:MM:SS.mmm] "
  for (const std::string& line : split_collect(text, '\n')) {
    if (line.size() < kStamp) continue;
    std::string message = line.substr(kStamp);
    // Skips what earlier runs left in the log. Once the start line is stored, messages is no
    // longer empty and all later lines are kept. If the start line never appears, the result is
    // empty.
    if (messages.empty() && !message.ends_with(start_tail)) continue;
    messages.push_back(std::move(message));
  }
  return messages;
}

// Checks everything but the toast, which each platform shows its own way.
void expect_missing_pipeline_reported(TempRoot& root, const std::string& id,
                                      const HeadlessRun& run) {
  EXPECT_EQ(run.exit_code, 64) << run.err;

  std::vector<std::string> messages = log_messages_of(root, id);
  // Guards the iterators below, which reach up to begin() + 4. It asks for at least four lines,
  // not exactly four, as the log may be shared with other runs. A failed assertion leaves this
  // helper but not the test that called it.
  ASSERT_GE(messages.size(), 4u) << ::testing::PrintToString(messages);
  EXPECT_TRUE(messages[0].starts_with("[headless] ")) << messages[0];
  const std::vector<std::string> after_start(messages.begin() + 1, messages.begin() + 4);
  EXPECT_EQ(after_start, (std::vector<std::string>{
                             "[headless] looking up pipeline '" + id + "'",
                             "[headless] pipeline not found: " + id,
                             "[headless] exit code 64",
                         }));

  // The inbox may hold entries of other runs, so those with this id are picked out before they are
  // counted.
  std::vector<inbox::NotificationEntry> mine;
  for (auto& e : inbox::read_notification_inbox(root.ctx())) {
    if (e.pipeline_id == id) mine.push_back(e);
  }
  ASSERT_EQ(mine.size(), 1u);
  const inbox::NotificationEntry& entry = mine[0];
  EXPECT_EQ(entry.kind, inbox::NotificationKind::pipeline_missing);
  // The pipeline is gone and its name with it, so the entry shows the id in both fields.
  EXPECT_EQ(entry.pipeline_name, id);
  EXPECT_EQ(entry.run_id, std::nullopt);
  EXPECT_EQ(entry.title, kTitle);
  EXPECT_EQ(entry.body, missing_body(id));
  // Stamped by the run itself: after the test started, not the clock's zero.
  EXPECT_GT(entry.timestamp.time_since_epoch().count(), 0);

  // The run id is written as null, not left out.
  auto text = root.ctx().fs->read_file(inbox::notification_inbox_path(root.ctx()));
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("\"runId\": null"), std::string::npos) << *text;
}

std::string fresh_id(TempRoot& root) {
  // Fresh per run: the log and inbox of a Windows user are shared with other runs.
  return "nightly-" + platform::uuid_v4(*root.ctx().random);
}

TEST(HeadlessRun, AStoredPipelineRunsAndIsReportedInTheLogTheInboxAndItsHistory) {
  TempRoot root;
  const std::string id = fresh_id(root);
  pipelines::Pipeline pipeline;
  pipeline.id = id;
  pipeline.name = "Nightly sweep";
  // The first step is at level off, so it scans without cleaning. The second names a module that
  // does not exist, to show that a failing step is recorded while the run still completes with
  // exit code 0.
  pipeline.steps = {{"system-junk", CleanLevel::off, std::nullopt, false},
                    {"no-such-module", CleanLevel::all, std::nullopt, false}};
  ASSERT_TRUE(pipelines::validate_and_store_pipeline(root.ctx(), pipeline));

  HeadlessRun run = run_headless(root, id, {});
  EXPECT_EQ(run.exit_code, 0) << run.err;

  std::vector<std::string> messages = log_messages_of(root, id);
  // Seven messages: the start line and the six prefixes below. The loop therefore compares prefix
  // i with message i + 1.
  ASSERT_EQ(messages.size(), 7u) << ::testing::PrintToString(messages);
  // Beginnings are compared because the notify line goes on with what the scan found on this
  // machine, and the toast line with how the platform took the toast.
  const std::vector<std::string> prefixes = {
      "[headless] looking up pipeline '" + id + "'",
      "[headless] running pipeline 'Nightly sweep' (2 steps)",
      "[headless] notify: Corvantix \u2014 Nightly sweep - ",
      "[headless] toast: ",
      "[headless] inbox: queued",
      "[headless] exit code 0",
  };
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    EXPECT_TRUE(messages[i + 1].starts_with(prefixes[i])) << messages[i + 1];
  }

  std::vector<inbox::NotificationEntry> mine;
  for (auto& e : inbox::read_notification_inbox(root.ctx())) {
    if (e.pipeline_id == id) mine.push_back(e);
  }
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].kind, inbox::NotificationKind::pipeline_run_complete);
  EXPECT_EQ(mine[0].pipeline_name, "Nightly sweep");

  const std::string history =
      pipelines::pipeline_runs_file(pipelines::pipeline_runs_dir(root.ctx()), id);
  std::vector<pipelines::PipelineRunReport> runs =
      pipelines::read_pipeline_runs(root.ctx(), history);
  ASSERT_EQ(runs.size(), 1u);
  // The entry and the run history must carry the same run id, since that is what ties the notice
  // to its report.
  EXPECT_EQ(mine[0].run_id, runs[0].run_id);
  ASSERT_EQ(runs[0].steps.size(), 2u);
  EXPECT_EQ(runs[0].steps[0].module_id, "system-junk");
  EXPECT_EQ(runs[0].steps[0].error, std::nullopt);
  EXPECT_EQ(runs[0].steps[1].error, std::string("module not found: no-such-module"));
  // Neither step can clean anything: one is at level off and the other has no module to run.
  EXPECT_EQ(runs[0].total_items_cleaned, 0u);

  // A scheduled run leaves the scan history alone.
  for (const cleanup::ScanRun& scan :
       cleanup::read_scan_history(root.ctx(), cleanup::scan_history_path(root.ctx()))) {
    EXPECT_NE(scan.source, "pipeline:" + id);
  }
}

#ifndef _WIN32

// Takes a path of the host, not one of the test root's file system. A file that does not exist
// reads as an empty string, so a notify-send that was never called shows up as a failed
// comparison.
std::string read_host(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A notify-send on the child's PATH that writes each argument on a line of its own,
// then exits with `code`; answers the file of the arguments.
std::string fake_notify_send(const std::string& dir, int code) {
  std::filesystem::create_directories(dir);
  const std::string script = dir + "/notify-send";
  // The stream is a temporary, so the script is written out and closed at the end of this
  // statement, before it is made executable and run. It prints its complaint to standard error
  // whatever its exit code.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir
                        << "/args'\n"
                        << "echo 'no session bus' >&2\n"
                        << "exit " << code << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return dir + "/args";
}

TEST(HeadlessRun, AMissingPipelineIsToastedQueuedAndLoggedWhetherOrNotTheToastShows) {
  struct Case {
    const char* what;
    int notify_exit;
    bool toast_fails;
  } cases[] = {
      {"toast shown", 0, false},
      {"toast refused", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot root;
    const std::string id = fresh_id(root);
    const std::string bin = root.host_root() + "/fake-bin";
    const std::string args = fake_notify_send(bin, c.notify_exit);
    // The folder of the fake comes first in PATH, so it is found before a notify-send installed on
    // the machine.
    HeadlessRun run = run_headless(root, id, {{"PATH", bin + ":/usr/bin:/bin"}});

    expect_missing_pipeline_reported(root, id, run);
    // Four arguments, one per line. The "--" ends the options, so a title or body that begins with
    // a dash would not be read as one.
    EXPECT_EQ(read_host(args),
              "--app-name=com.corvantix.app\n--\n" + kTitle + "\n" + missing_body(id) + "\n");
    const std::string failure =
        "[toast] show failed: notify-send exited with code 3: no session "
        "bus (title='" +
        kTitle + "')\n";
    // The failure text must be there when the toast is refused and absent when it is shown. The
    // fake complains on standard error in both rows, so it is the exit code that decides. The run
    // itself ends with 64 either way.
    EXPECT_EQ(run.err.find(failure) != std::string::npos, c.toast_fails) << run.err;
  }
}

#else

TEST(HeadlessRun, AMissingPipelineIsQueuedAndLogged) {
  TempRoot root;
  const std::string id = fresh_id(root);
  expect_missing_pipeline_reported(root, id, run_headless(root, id, {}));
}

#endif

}  // namespace
}  // namespace corvantix::testing
