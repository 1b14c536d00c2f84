// The run of a stored pipeline without a window over fake engines: each outcome to its
// exit code, inbox entry, toast and log lines, in the order the log holds them.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/headless_run.h"
#include "common/headless_log.h"
#include "core/text.h"
#include "inbox/inbox_fakes.h"
#include "inbox/notification_inbox.h"
#include "pipelines/pipeline_store.h"
#include "pipelines/runner_bench.h"

namespace corvantix::app {
namespace {

using inbox::NotificationKind;
using testing::bench_item;
using testing::bench_module;
using testing::bench_step;

// Both tests expect this line whenever the fake toasts accept the notice. The missing pipeline row
// has no toast line in its log, and the refused toast row spells out its own ERROR line.
const std::string kToastOk = "[headless] toast: ok (winrt direct, AUMID=com.corvantix.app)";
const std::string kTitle = "Corvantix \u2014 Nightly";

// One row of the table. The fields from steps to toast_error set up the run, and the fields from
// exit_code on are what the run must leave behind.
struct Outcome {
  const char* rule;
  std::vector<pipelines::PipelineStep> steps;  // none: no pipeline is stored
  std::vector<ScanItem> finds;                 // of module "a"
  // The loop compares this text with the three words listed here. With the empty string module "a"
  // gets no hook, so the run goes straight through.
  std::string during_scan;                     // "cancel", "throw", "run again"
  std::optional<std::string> toast_error;
  int exit_code;
  NotificationKind kind;
  std::string title;
  std::string body;
  // True expects testing::kZeroRunId in the inbox entry, false expects no run id. The missing,
  // refused and crashed rows use false.
  bool has_run_id;
  std::vector<std::string> log;  // after the lookup line; "task N" for the runtime's number
};

// The log's messages without their stamps, the runtime's task number as "N".
std::vector<std::string> log_messages(const platform::Context& ctx) {
  // A log that cannot be read gives an empty list, so the comparison with the wanted lines fails
  // and no error is raised here.
  auto text = ctx.fs->read_file(log_file_path(ctx));
  if (!text) return {};
  std::vector<std::string> out;
  for (const std::string& line : split_collect(*text, '\n')) {
    // The stamp "[YYYY-MM-DD HH:MM:SS.mmm] " is 1 + 10 + 1 + 12 + 1 + 1 = 26 characters long.
    // Shorter lines, such as an empty last piece, are skipped because substr(26) throws when the
    // line is shorter than that.
    if (line.size() < 26) continue;
    out.push_back(std::regex_replace(line.substr(26), std::regex("task [0-9]+"), "task N"));
  }
  return out;
}

TEST(HeadlessPipeline, EachOutcomeEndsWithItsExitCodeNoticeAndLogLines) {
  // The sizes add up to the 30 bytes of the row at level off. The cleaned row expects 200 bytes,
  // so its figure is not the sum of the found sizes.
  const std::vector<ScanItem> two = {bench_item("C:\\junk\\a.tmp", 10),
                                     bench_item("C:\\junk\\b.tmp", 20)};
  const std::string running = "[headless] running pipeline 'Nightly' (1 steps)";
  // The refusal names the run that holds the slot by its id. That run has the id "other", set
  // further down, and the fixed run id of the bench, so the text can be compared whole.
  const std::string already = std::string("Pipeline already running: other (run ") +
                              testing::kZeroRunId + "). Wait for it to finish or cancel it first.";
  // The runtime's task number is not known beforehand. It is replaced by "N" in the log, the title
  // and the body before they are compared with this text.
  const std::string crash = "task N panicked with message \"engine blew up\"";
  const Outcome outcomes[] = {
      {"a missing pipeline",
       {},
       {},
       "",
       std::nullopt,
       64,
       NotificationKind::pipeline_missing,
       "Corvantix \u2014 pipeline missing",
       "Scheduled pipeline 'nightly' no longer exists. Open Corvantix to remove the stale "
       "schedule.",
       false,
       {"[headless] pipeline not found: nightly", "[headless] exit code 64"}},
      {"nothing found",
       {bench_step("a", CleanLevel::all)},
       {},
       "",
       std::nullopt,
       0,
       NotificationKind::pipeline_run_complete,
       kTitle,
       "Nothing to do \u2014 system is clean.",
       true,
       {running, "[headless] notify: " + kTitle + " - Nothing to do \u2014 system is clean.",
        kToastOk, "[headless] inbox: queued", "[headless] exit code 0"}},
      {"found at level off",
       {bench_step("a", CleanLevel::off)},
       two,
       "",
       std::nullopt,
       0,
       NotificationKind::pipeline_run_complete,
       kTitle,
       "Found 2 items (30 bytes) \u00b7 nothing cleaned",
       true,
       {running,
        "[headless] notify: " + kTitle + " - Found 2 items (30 bytes) \u00b7 nothing cleaned",
        kToastOk, "[headless] inbox: queued", "[headless] exit code 0"}},
      {"cleaned, the toast refused",
       {bench_step("a", CleanLevel::all)},
       two,
       "",
       "no notifier",
       0,
       NotificationKind::pipeline_run_complete,
       kTitle,
       "Cleaned 2 items (200 bytes)",
       true,
       {running, "[headless] notify: " + kTitle + " - Cleaned 2 items (200 bytes)",
        "[headless] toast: ERROR no notifier (winrt direct - AUMID likely unbound; check "
        "shortcut at %APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Corvantix.lnk)",
        "[headless] inbox: queued", "[headless] exit code 0"}},
      {"cancelled",
       {bench_step("a", CleanLevel::all)},
       two,
       "cancel",
       std::nullopt,
       130,
       NotificationKind::pipeline_run_cancelled,
       kTitle,
       "Cancelled \u00b7 found 2 items so far",
       true,
       {running, "[headless] notify: " + kTitle + " - Cancelled \u00b7 found 2 items so far",
        kToastOk, "[headless] inbox: queued", "[headless] exit code 130"}},
      {"refused while another run holds the slot",
       {bench_step("a", CleanLevel::all)},
       two,
       "run again",
       std::nullopt,
       1,
       NotificationKind::pipeline_run_failed,
       kTitle + " failed",
       "Pipeline could not start: " + already,
       false,
       {running, "[headless] pipeline run rejected: " + already,
        "[headless] notify: " + kTitle + " failed - Pipeline could not start: " + already, kToastOk,
        "[headless] inbox: queued", "[headless] exit code 1"}},
      {"crashed",
       {bench_step("a", CleanLevel::all)},
       two,
       "throw",
       std::nullopt,
       2,
       NotificationKind::pipeline_run_failed,
       kTitle + " crashed",
       "Pipeline crashed: " + crash + ". See Corvantix logs.",
       false,
       {running, "[headless] pipeline task panic: " + crash,
        "[headless] notify: " + kTitle + " crashed - Pipeline crashed: " + crash +
            ". See Corvantix logs.",
        kToastOk, "[headless] inbox: queued", "[headless] exit code 2"}},
  };
  // Every row gets its own bench, fakes and runtime. The exact log comparison and the single inbox
  // entry below depend on starting without the lines and entries of the row before.
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.rule);
    testing::RunnerBench bench;
    platform::Context& ctx = bench.root.ctx();
    ctx.folders =
        std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::LocalAppData, bench.root.path("Local")}});
    ASSERT_TRUE(ctx.fs->create_directories(bench.root.path("Local\\Corvantix")));
    // The row without steps stores nothing, so the lookup of "nightly" fails and the run ends with
    // 64 before any module is scanned.
    if (!o.steps.empty()) {
      pipelines::Pipeline pipeline = testing::bench_pipeline(o.steps);
      ASSERT_TRUE(pipelines::validate_and_store_pipeline(ctx, pipeline));
    }
    testing::FakeToasts toasts(o.toast_error);
    testing::FakeLocks locks;
    runtime::Runtime runtime{runtime::RuntimeOptions{2, 2}};
    const HeadlessRunEnv env{
        ctx,
        toasts,
        locks,
        runtime,
        [] {
          return std::vector<Manifest>{bench_module("a"), bench_module("hold")};
        },
        bench.ports()};
    // The finds and hooks are filled in after bench.ports() was called for env, so the rows rely
    // on the ports looking at the bench while the run is going on.
    bench.finds["a"] = o.finds;
    // No row expects -1. If the "run again" hook were never called, code would keep this value and
    // the exit code check would fail.
    int code = -1;
    if (o.during_scan == "cancel") {
      // The cancel request comes from inside the scan, when the run is sure to be active. The two
      // finds still count, as the expected text "found 2 items so far" shows.
      bench.during_scan["a"] = [] { pipelines::cancel_pipeline(); };
    } else if (o.during_scan == "throw") {
      bench.during_scan["a"] = [] { throw std::runtime_error("engine blew up"); };
    }
    // The scheduled run is nested in another one: execute_pipeline scans "hold", the hook starts
    // "nightly" during that scan, and "nightly" is refused with exit code 1. Then the hook returns
    // and "other" goes on to its end, which the assertion checks, so the refusal must not disturb
    // the run holding the slot.
    if (o.during_scan == "run again") {
      // This process already runs "other" when the scheduled run starts.
      bench.during_scan["hold"] = [&] { code = run_headless_pipeline(env, "nightly"); };
      pipelines::Pipeline other = testing::bench_pipeline({bench_step("hold", CleanLevel::off)});
      other.id = "other";
      ASSERT_TRUE(pipelines::execute_pipeline(bench.ports(), other, {bench_module("hold")}));
    } else {
      code = run_headless_pipeline(env, "nightly");
    }

    EXPECT_EQ(code, o.exit_code);
    // The lookup line comes first in every outcome, so the rows leave it out. The lists are
    // compared whole, which makes a missing, extra or swapped line fail the test.
    std::vector<std::string> want = {"[headless] looking up pipeline 'nightly'"};
    want.insert(want.end(), o.log.begin(), o.log.end());
    EXPECT_EQ(log_messages(ctx), want);

    std::vector<inbox::NotificationEntry> entries = inbox::read_notification_inbox(ctx);
    // In the "run again" row two runs take place, yet one entry is expected: running "other"
    // through execute_pipeline directly adds none.
    ASSERT_EQ(entries.size(), 1u);
    const inbox::NotificationEntry& entry = entries[0];
    EXPECT_EQ(entry.kind, o.kind);
    EXPECT_EQ(entry.pipeline_id, "nightly");
    // Without a stored pipeline there is no name to show, so the id takes its place.
    EXPECT_EQ(entry.pipeline_name, o.steps.empty() ? "nightly" : "Nightly");
    EXPECT_EQ(std::regex_replace(entry.title, std::regex("task [0-9]+"), "task N"), o.title);
    EXPECT_EQ(std::regex_replace(entry.body, std::regex("task [0-9]+"), "task N"), o.body);
    EXPECT_EQ(entry.run_id,
              o.has_run_id ? std::optional<std::string>(testing::kZeroRunId) : std::nullopt);
    // This also holds for the refused toast: the fake lists the attempt even when it answers with
    // an error.
    ASSERT_EQ(toasts.shown().size(), 1u);
    EXPECT_EQ(toasts.shown()[0].app_id, "com.corvantix.app");
    // Title and text are compared with the entry as written, without replacing the task number, so
    // toast and inbox must carry the very same words.
    EXPECT_EQ(toasts.shown()[0].title, entry.title);
    EXPECT_EQ(toasts.shown()[0].text, entry.body);
    // The slot belongs to the process and not to the bench. It has to be free after a cancel or a
    // crash as well, or the next row would be refused.
    EXPECT_EQ(pipelines::active_pipeline_run(), std::nullopt);
  }
}

TEST(HeadlessPipeline, AFailedInboxPushIsLoggedAndTheExitCodeStays) {
  testing::RunnerBench bench;
  platform::Context& ctx = bench.root.ctx();
  ctx.folders =
      std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
          {platform::KnownFolder::LocalAppData, bench.root.path("Local")}});
  ASSERT_TRUE(pipelines::validate_and_store_pipeline(
      ctx, testing::bench_pipeline({bench_step("a", CleanLevel::off)})));
  // A folder where the inbox file should be: its rewrite cannot replace it.
  ASSERT_TRUE(ctx.fs->create_directories(inbox::notification_inbox_path(ctx)));
  testing::FakeToasts toasts;
  testing::FakeLocks locks;
  runtime::Runtime runtime{runtime::RuntimeOptions{1, 1}};
  const HeadlessRunEnv env{
      ctx,          toasts, locks, runtime, [] { return std::vector<Manifest>{bench_module("a")}; },
      bench.ports()};
  EXPECT_EQ(run_headless_pipeline(env, "nightly"), 0);
  std::vector<std::string> log = log_messages(ctx);
  // The six lines are lookup, running, notify, toast, inbox and exit code. The size is asserted
  // first because the checks below index up to 5.
  ASSERT_EQ(log.size(), 6u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[3], kToastOk);
  // The rest of the line is the reason for the failed write, so the check covers its fixed
  // beginning and leaves the reason open.
  EXPECT_TRUE(log[4].starts_with("[headless] inbox push failed: ")) << log[4];
  EXPECT_EQ(log[5], "[headless] exit code 0");
}

}  // namespace
}  // namespace corvantix::app
