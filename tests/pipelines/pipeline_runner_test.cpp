// The pipeline runner over fake engines and a recording removal routine: the events
// of each scenario in order, the report, what was removed and what reached the history.
#include "pipelines/pipeline_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cleanup/audit_log.h"
#include "cleanup/cleanup_fixture.h"
#include "cleanup/removal.h"
#include "modules/module_meta.h"
#include "pipelines/runner_bench.h"
#include "settings/powershell_allowed.h"

namespace corvantix::pipelines {
namespace {

using testing::bench_item;
using testing::bench_module;
using testing::bench_pipeline;
using testing::bench_step;
using testing::RunnerBench;

// One event in a line, after checking that it carries exactly its phase's keys.
std::string summarize_event(const std::string& text) {
  // The ordered variant keeps keys in the order of the text. The plain nlohmann::json type sorts
  // them itself, so the sortedness check below would pass for every event.
  const nlohmann::ordered_json e = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : e.items()) keys.push_back(key);
  // Non-fatal checks are used throughout because gtest's fatal ASSERT macros return without a
  // value and cannot compile in a function that returns a string.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << text;
  const std::string phase = e.at("phase");
  // These four keys belong to all phases. Each branch below adds its own, and the closing
  // comparison is between whole sets, so a missing key fails just as an extra one does.
  std::set<std::string> want = {"phase", "pipelineId", "stepCount", "stepIndex"};
  // The index is read as a signed number because the started event carries -1, before the first
  // step. A run of one step therefore begins with "started #-1/1" and ends with "completed #1/1".
  std::string line = phase + " #" + std::to_string(e.at("stepIndex").get<long long>()) + "/" +
                     std::to_string(e.at("stepCount").get<unsigned long long>());
  if (phase == "started") {
    want.insert("runId");
  } else if (phase == "step-started") {
    want.insert({"moduleId", "moduleName"});
    line += " " + e.at("moduleId").get<std::string>();
  } else if (phase == "step-completed") {
    want.insert({"moduleId", "moduleName", "itemsFound", "bytesFound", "itemsCleaned",
                 "bytesCleaned", "durationMs", "error"});
    // The values are printed with dump(), so they keep their JSON form: no error shows as null,
    // and a text keeps its quotes and doubled backslashes. The error denied: C:\bad appears as
    // "denied: C:\\bad", which is why the expected event lines carry more escaping than the report
    // lines.
    line += " " + e.at("moduleId").get<std::string>() + " found " + e.at("itemsFound").dump() +
            "/" + e.at("bytesFound").dump() + " cleaned " + e.at("itemsCleaned").dump() + "/" +
            e.at("bytesCleaned").dump() + " " + e.at("durationMs").dump() + "ms error " +
            e.at("error").dump();
  } else {
    // This branch takes both endings, completed and cancelled, which share one set of keys. A
    // phase with an unknown name lands here too, and shows up because the name opens the summary
    // line.
    want.insert({"runId", "totalItemsFound", "totalBytesFound", "totalItemsCleaned",
                 "totalBytesCleaned", "cancelled"});
    line += " found " + e.at("totalItemsFound").dump() + "/" + e.at("totalBytesFound").dump() +
            " cleaned " + e.at("totalItemsCleaned").dump() + "/" +
            e.at("totalBytesCleaned").dump() + " cancelled " + e.at("cancelled").dump();
  }
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), want) << text;
  return line;
}

// Unlike the event summary, the error is printed raw and left out altogether when there is none. A
// step that never reached its module has the module id in place of the name, as in "c (c)", with
// zero figures and 0ms.
std::string summarize_step(const PipelineStepReport& s) {
  return s.module_id + " (" + s.module_name + ") found " + std::to_string(s.items_found) + "/" +
         std::to_string(s.bytes_found) + " cleaned " + std::to_string(s.items_cleaned) + "/" +
         std::to_string(s.bytes_cleaned) + " " + std::to_string(s.duration_ms) + "ms" +
         (s.error ? " error " + *s.error : "") + (s.skipped ? " skipped" : "");
}

// The rows below fill this struct by position, so a new field in the middle shifts the values of
// all rows. Fields at the end may be left out and then take their defaults.
struct Scenario {
  const char* rule;
  // The manifests handed to the run. A step may name a module that is not among them, which is how
  // the "ghost" rows get their error.
  std::vector<Manifest> modules;
  std::vector<PipelineStep> steps;
  // What the fake scan yields for each module id. The found figures are the count and the sum of
  // the sizes, so items of 10 and 20 bytes read as 2/30.
  std::map<std::string, std::vector<ScanItem>> finds;
  // Paths whose removal is answered with "denied: " and the path. They still count as attempted,
  // so they appear in the removed list but not in the cleaned figures.
  std::set<std::string> failing;
  // A hook run while that module scans; "cancel" requests the cancellation.
  std::map<std::string, std::string> during_scan;
  // Requests the cancellation before the run is started, in contrast to the hook above, which
  // requests it while the run is under way.
  bool cancel_before = false;
  bool powershell_off = false;
  // Expected events in the format of summarize_event. A missing or skipped step has no line here
  // although the report lists it.
  std::vector<std::string> events;
  std::vector<std::string> steps_reported;
  // Paths the removal routine was asked for, in order, whether or not the removal succeeded.
  std::vector<std::string> removed;
  // True where the cancellation left work undone. A request that arrives in the last scan, with
  // nothing to remove afterwards, still ends as completed, so that row leaves this at false.
  bool cancelled = false;
};

// Replaces the whole action list of a copy, so a manifest with its own actions can be written
// inline in a table row.
Manifest with_actions(Manifest m, std::vector<ModuleAction> actions) {
  m.actions = std::move(actions);
  return m;
}

// Each row runs in a bench of its own, but the PowerShell switch, the cancel request and the
// record of the active run belong to the process and outlive the bench. The loop therefore sets or
// checks them for each row.
TEST(PipelineRunner, RunsEachScenarioWithItsEventsAndReport) {
  // The sizes differ from what a removal reports, which is 100 bytes per item. Both items removed
  // give "found 2/30 cleaned 2/200", so a runner that copied the scanned sizes into the cleaned
  // total would be noticed.
  const std::vector<ScanItem> two = {bench_item("C:\\junk\\a.tmp", 10),
                                     bench_item("C:\\junk\\b.tmp", 20)};
  // The two booleans in each row are cancel_before and powershell_off. Totals can be checked by
  // hand. In the stop-on-error row the sizes 1, 2, 3 and 4 give found 4/10, two of four removals
  // succeed and give cleaned 2/200, and the first failure, C:\bad, is the one kept as the error.
  // In the three-step cancel row, 1/1 and 2/30 add up to found 3/31, and the step that is skipped
  // adds nothing.
  const Scenario scenarios[] = {
      {"clean-all on a module without own actions runs at level all though clean is off",
       {bench_module("a")},
       {bench_step("a", CleanLevel::off, "clean-all")},
       {{"a", two}},
       {},
       {},
       false,
       false,
       {"started #-1/1", "step-started #0/1 a",
        "step-completed #0/1 a found 2/30 cleaned 2/200 5ms error null",
        "completed #1/1 found 2/30 cleaned 2/200 cancelled false"},
       {"a (Module a) found 2/30 cleaned 2/200 5ms"},
       {"C:\\junk\\a.tmp", "C:\\junk\\b.tmp"}},
      {"an action the module does not offer falls back to the step's clean",
       {bench_module("a")},
       {bench_step("a", CleanLevel::off, "purge")},
       {{"a", two}},
       {},
       {},
       false,
       false,
       {"started #-1/1", "step-started #0/1 a",
        "step-completed #0/1 a found 2/30 cleaned 0/0 5ms error null",
        "completed #1/1 found 2/30 cleaned 0/0 cancelled false"},
       {"a (Module a) found 2/30 cleaned 0/0 5ms"},
       {}},
      {"a module's own action sets the level over the step's clean",
       {with_actions(bench_module("a"), {{"wipe", "Wipe", std::nullopt, CleanLevel::all}})},
       {bench_step("a", CleanLevel::off, "wipe")},
       {{"a", two}},
       {},
       {},
       false,
       false,
       {"started #-1/1", "step-started #0/1 a",
        "step-completed #0/1 a found 2/30 cleaned 2/200 5ms error null",
        "completed #1/1 found 2/30 cleaned 2/200 cancelled false"},
       {"a (Module a) found 2/30 cleaned 2/200 5ms"},
       {"C:\\junk\\a.tmp", "C:\\junk\\b.tmp"}},
      {"level safe on a review module finds and removes nothing, without error",
       {bench_module("r", EngineKind::json, Safety::review)},
       {bench_step("r", CleanLevel::safe)},
       {{"r", two}},
       {},
       {},
       false,
       false,
       {"started #-1/1", "step-started #0/1 r",
        "step-completed #0/1 r found 2/30 cleaned 0/0 5ms error null",
        "completed #1/1 found 2/30 cleaned 0/0 cancelled false"},
       {"r (Module r) found 2/30 cleaned 0/0 5ms"},
       {}},
      {"a cancel during the scan of step 2 of 3 removes nothing more and skips step 3",
       {bench_module("a"), bench_module("b"), bench_module("c")},
       {bench_step("a", CleanLevel::all), bench_step("b", CleanLevel::all),
        bench_step("c", CleanLevel::all)},
       {{"a", {bench_item("C:\\a1", 1)}}, {"b", two}, {"c", two}},
       {},
       {{"b", "cancel"}},
       false,
       false,
       {"started #-1/3", "step-started #0/3 a",
        "step-completed #0/3 a found 1/1 cleaned 1/100 5ms error null", "step-started #1/3 b",
        "step-completed #1/3 b found 2/30 cleaned 0/0 5ms error null",
        "cancelled #3/3 found 3/31 cleaned 1/100 cancelled true"},
       {"a (Module a) found 1/1 cleaned 1/100 5ms", "b (Module b) found 2/30 cleaned 0/0 5ms",
        "c (c) found 0/0 cleaned 0/0 0ms error skipped: pipeline cancelled by user skipped"},
       {"C:\\a1"},
       true},
      {"a cancel during the last scan that removes nothing ends the run completed",
       {bench_module("a")},
       {bench_step("a", CleanLevel::off)},
       {{"a", two}},
       {},
       {{"a", "cancel"}},
       false,
       false,
       {"started #-1/1", "step-started #0/1 a",
        "step-completed #0/1 a found 2/30 cleaned 0/0 5ms error null",
        "completed #1/1 found 2/30 cleaned 0/0 cancelled false"},
       {"a (Module a) found 2/30 cleaned 0/0 5ms"},
       {}},
      {"a cancel before the run is cleared when the run is admitted",
       {bench_module("a")},
       {bench_step("a", CleanLevel::all)},
       {{"a", {bench_item("C:\\a1", 1)}}},
       {},
       {},
       true,
       false,
       {"started #-1/1", "step-started #0/1 a",
        "step-completed #0/1 a found 1/1 cleaned 1/100 5ms error null",
        "completed #1/1 found 1/1 cleaned 1/100 cancelled false"},
       {"a (Module a) found 1/1 cleaned 1/100 5ms"},
       {"C:\\a1"}},
      {"stop-on-error keeps removing the step's other items, then aborts the rest",
       {bench_module("a"), bench_module("b")},
       {bench_step("a", CleanLevel::all, std::nullopt, true), bench_step("b", CleanLevel::all)},
       {{"a",
         {bench_item("C:\\x", 1), bench_item("C:\\bad", 2), bench_item("C:\\bad2", 3),
          bench_item("C:\\y", 4)}},
        {"b", two}},
       {"C:\\bad", "C:\\bad2"},
       {},
       false,
       false,
       {"started #-1/2", "step-started #0/2 a",
        "step-completed #0/2 a found 4/10 cleaned 2/200 5ms error \"denied: C:\\\\bad\"",
        "completed #2/2 found 4/10 cleaned 2/200 cancelled false"},
       {"a (Module a) found 4/10 cleaned 2/200 5ms error denied: C:\\bad",
        "b (b) found 0/0 cleaned 0/0 0ms error skipped: pipeline aborted skipped"},
       {"C:\\x", "C:\\bad", "C:\\bad2", "C:\\y"}},
      {"a failing item without stop-on-error lets the later steps run",
       {bench_module("a"), bench_module("b")},
       {bench_step("a", CleanLevel::all), bench_step("b", CleanLevel::off)},
       {{"a", {bench_item("C:\\bad", 2)}}, {"b", two}},
       {"C:\\bad"},
       {},
       false,
       false,
       {"started #-1/2", "step-started #0/2 a",
        "step-completed #0/2 a found 1/2 cleaned 0/0 5ms error \"denied: C:\\\\bad\"",
        "step-started #1/2 b", "step-completed #1/2 b found 2/30 cleaned 0/0 5ms error null",
        "completed #2/2 found 3/32 cleaned 0/0 cancelled false"},
       {"a (Module a) found 1/2 cleaned 0/0 5ms error denied: C:\\bad",
        "b (Module b) found 2/30 cleaned 0/0 5ms"},
       {"C:\\bad"}},
      {"a missing module is reported without an event and the next step runs",
       {bench_module("b")},
       {bench_step("ghost", CleanLevel::all), bench_step("b", CleanLevel::off)},
       {{"b", two}},
       {},
       {},
       false,
       false,
       {"started #-1/2", "step-started #1/2 b",
        "step-completed #1/2 b found 2/30 cleaned 0/0 5ms error null",
        "completed #2/2 found 2/30 cleaned 0/0 cancelled false"},
       {"ghost (ghost) found 0/0 cleaned 0/0 0ms error module not found: ghost",
        "b (Module b) found 2/30 cleaned 0/0 5ms"},
       {}},
      {"a missing module that stops on error aborts the rest",
       {bench_module("b")},
       {bench_step("ghost", CleanLevel::all, std::nullopt, true), bench_step("b", CleanLevel::all)},
       {{"b", two}},
       {},
       {},
       false,
       false,
       {"started #-1/2", "completed #2/2 found 0/0 cleaned 0/0 cancelled false"},
       {"ghost (ghost) found 0/0 cleaned 0/0 0ms error module not found: ghost",
        "b (b) found 0/0 cleaned 0/0 0ms error skipped: pipeline aborted skipped"},
       {}},
      {"a pipeline without steps starts and completes and has no step",
       {bench_module("a")},
       {},
       {},
       {},
       {},
       false,
       false,
       {"started #-1/0", "completed #0/0 found 0/0 cleaned 0/0 cancelled false"},
       {},
       {}},
      {"a PowerShell module while PowerShell is off is an empty step without a scan",
       {bench_module("ps", EngineKind::powershell), bench_module("a")},
       {bench_step("ps", CleanLevel::all, "run"), bench_step("a", CleanLevel::off)},
       {{"ps", two}, {"a", {bench_item("C:\\a1", 1)}}},
       {},
       {},
       false,
       true,
       {"started #-1/2", "step-started #0/2 ps",
        "step-completed #0/2 ps found 0/0 cleaned 0/0 5ms error null", "step-started #1/2 a",
        "step-completed #1/2 a found 1/1 cleaned 0/0 5ms error null",
        "completed #2/2 found 1/1 cleaned 0/0 cancelled false"},
       {"ps (Module ps) found 0/0 cleaned 0/0 5ms", "a (Module a) found 1/1 cleaned 0/0 5ms"},
       {}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.rule);
    // A new bench for each row starts with empty lists of events, removals and history entries, so
    // the comparisons below need no offsets.
    RunnerBench bench;
    bench.finds = s.finds;
    bench.failing = s.failing;
    // The word "cancel" is the one value understood here. Another text installs no hook and gives
    // no warning, so a misspelt row would run without its cancellation.
    for (const auto& [module, what] : s.during_scan) {
      if (what == "cancel") bench.during_scan[module] = [] { cancel_pipeline(); };
    }
    // Set for each row, not just when PowerShell is off, because the switch is shared by the whole
    // process and must not depend on the row before.
    settings::set_powershell_allowed(!s.powershell_off);
    // Nothing is running yet, so this leaves a pending request behind. Admission clears it, and
    // the row expects its item to be removed as usual: cleaned 1/100.
    if (s.cancel_before) cancel_pipeline();
    const Pipeline pipeline = bench_pipeline(s.steps);

    Result<PipelineRunReport> report = execute_pipeline(bench.ports(), pipeline, s.modules);
    // Restored before the assertion below, since a failed ASSERT leaves the test at once and would
    // otherwise hand a disabled PowerShell to the tests that follow.
    settings::set_powershell_allowed(true);
    // A scenario with failing items, missing modules or a cancellation still yields a report. An
    // error from the call itself ends the test here, because the lines below dereference the
    // report.
    ASSERT_TRUE(report) << report.error();

    std::vector<std::string> events;
    // The raw texts are checked for their keys and shortened in one go, so a wrong key set fails
    // under the name of the current row.
    for (const std::string& e : bench.events) events.push_back(summarize_event(e));
    EXPECT_EQ(events, s.events);
    std::vector<std::string> steps;
    for (const PipelineStepReport& step : report->steps) steps.push_back(summarize_step(step));
    EXPECT_EQ(steps, s.steps_reported);
    // Compared in order, which shows that removal follows the order of the scan and goes on past a
    // failed item.
    EXPECT_EQ(bench.removed, s.removed);
    EXPECT_EQ(report->cancelled, s.cancelled);
    // The run id and the pipeline's id and name are the same for all rows, so they are checked
    // here and kept out of the table.
    EXPECT_EQ(report->run_id, testing::kZeroRunId);
    EXPECT_EQ(report->pipeline_id, "nightly");
    EXPECT_EQ(report->pipeline_name, "Nightly");
    // The report reaches the history once, unless there is no step at all.
    if (s.steps.empty()) {
      // The started and completed events are still sent for such a run, so the history is the
      // place where it leaves no trace.
      EXPECT_TRUE(bench.appended.empty());
    } else {
      // The count is fatal because the next line reads the first element. A second entry for the
      // same run would fail here as well.
      ASSERT_EQ(bench.appended.size(), 1u);
      // The entry must equal the returned report in full, so the history cannot differ from what
      // the caller sees.
      EXPECT_EQ(bench.appended[0], *report);
    }
    // Whatever the outcome, the run must give up its place, or the next row would be refused as a
    // second run.
    EXPECT_EQ(active_pipeline_run(), std::nullopt);
    // This matters most for the row whose request came too late to cancel anything: the run ends
    // completed and must still not leave the request pending.
    EXPECT_FALSE(pipeline_cancel_requested());
  }
}

// Compares the raw texts, which the scenario test cannot do because it parses them first. Spacing,
// number format and the exact key order are pinned here.
TEST(PipelineRunner, WritesEachPhaseWithItsKeysInAlphabeticalOrder) {
  RunnerBench bench;
  bench.finds["a"] = {bench_item("C:\\junk\\a.tmp", 10)};
  const Pipeline pipeline = bench_pipeline({bench_step("a", CleanLevel::all)});
  ASSERT_TRUE(execute_pipeline(bench.ports(), pipeline, {bench_module("a")}));
  const std::string id = testing::kZeroRunId;
  // The order is plain alphabetical, so phase comes after the cleaned and found figures of a step.
  // Ten bytes were found and 100 reported as freed, which keeps bytesFound and bytesCleaned apart.
  EXPECT_EQ(bench.events,
            (std::vector<std::string>{
                "{\"phase\":\"started\",\"pipelineId\":\"nightly\",\"runId\":\"" + id +
                    "\",\"stepCount\":1,\"stepIndex\":-1}",
                "{\"moduleId\":\"a\",\"moduleName\":\"Module a\",\"phase\":\"step-started\","
                "\"pipelineId\":\"nightly\",\"stepCount\":1,\"stepIndex\":0}",
                "{\"bytesCleaned\":100,\"bytesFound\":10,\"durationMs\":5,\"error\":null,"
                "\"itemsCleaned\":1,\"itemsFound\":1,\"moduleId\":\"a\",\"moduleName\":\"Module "
                "a\",\"phase\":\"step-completed\",\"pipelineId\":\"nightly\",\"stepCount\":1,"
                "\"stepIndex\":0}",
                "{\"cancelled\":false,\"phase\":\"completed\",\"pipelineId\":\"nightly\","
                "\"runId\":\"" +
                    id +
                    "\",\"stepCount\":1,\"stepIndex\":1,\"totalBytesCleaned\":100,"
                    "\"totalBytesFound\":10,\"totalItemsCleaned\":1,\"totalItemsFound\":1}",
            }));
}

// The overlap is forced without sleeps: the hook runs inside the first run's scan and does not
// return until the second attempt has been answered.
TEST(PipelineRunner, ASecondRunWhileOneRunsIsRefusedAndTheFirstGoesOn) {
  RunnerBench bench;
  bench.finds["a"] = {bench_item("C:\\a1", 1)};
  const Pipeline first = bench_pipeline({bench_step("a", CleanLevel::all)});
  Pipeline second = bench_pipeline({bench_step("a", CleanLevel::all)});
  // A different id shows whose name the refusal carries. It must be "nightly", the pipeline that
  // is running, not the one that was asked for.
  second.id = "weekly";
  // The optional tells an attempt that never happened from one that was refused. Without it, a
  // hook that was not called could not be told from a wrong result.
  std::optional<Result<PipelineRunReport>> refused;
  std::size_t events_before = 0;
  // The second run is tried while the first one scans, from another thread as a
  // second command would.
  bench.during_scan["a"] = [&] {
    // Keeps the first answer if the hook is entered again.
    if (refused) return;
    // Taken inside the scan, when the started and step-started events have gone out, hence the 2
    // expected below.
    events_before = bench.events.size();
    // The captures by reference hold because the thread is joined before the hook returns, and the
    // join also makes the result visible to this thread. The refusal must come at once: a second
    // run that waited for the first would block here for good, as the first waits in the join.
    std::thread other([&] { refused = execute_pipeline(bench.ports(), second, {}); });
    other.join();
  };
  Result<PipelineRunReport> report = execute_pipeline(bench.ports(), first, {bench_module("a")});

  // The first check asks whether the hook ran, the second whether the answer is an error. Both are
  // fatal because the error text is read next.
  ASSERT_TRUE(refused.has_value());
  ASSERT_FALSE(*refused);
  EXPECT_EQ(refused->error(), std::string("Pipeline already running: nightly (run ") +
                                  testing::kZeroRunId +
                                  "). Wait for it to finish or cancel it first.");
  ASSERT_TRUE(report) << report.error();
  // From here on the first run is checked: the refused attempt must not have replaced its steps,
  // its totals or its cancel state.
  EXPECT_EQ(report->steps.size(), 1u);
  EXPECT_EQ(report->total_items_cleaned, 1u);
  EXPECT_FALSE(report->cancelled);
  // The refusal emitted nothing and appended nothing.
  EXPECT_EQ(bench.events.size(), 4u);
  // Two of the four events came before the attempt and two after it, step-completed and completed,
  // both from the first run.
  EXPECT_EQ(events_before, 2u);
  EXPECT_EQ(bench.appended.size(), 1u);
}

// The append comes after the work is done, so its failure goes to the diagnostics and not into the
// result. A caller would otherwise take a finished run for a failed one.
TEST(PipelineRunner, AFailedHistoryAppendIsPrintedAndTheRunStillSucceeds) {
  RunnerBench bench;
  bench.history_error = "rename: disk full";
  const Pipeline pipeline = bench_pipeline({bench_step("a", CleanLevel::off)});
  Result<PipelineRunReport> report = execute_pipeline(bench.ports(), pipeline, {bench_module("a")});
  ASSERT_TRUE(report) << report.error();
  // Comparing the whole list also proves that the message is printed once. The line break is part
  // of the message.
  EXPECT_EQ(bench.diagnostics,
            (std::vector<std::string>{"[pipeline] failed to persist run history for nightly: "
                                      "rename: disk full\n"}));
}

// The first step names an action and the second none, so one run shows both forms in which the
// engine is asked.
TEST(PipelineRunner, HandsTheStepsActionToTheEngineAndTimesTheScanOnly) {
  RunnerBench bench;
  bench.finds["ps"] = {bench_item("C:\\p1", 7)};
  const Pipeline pipeline =
      bench_pipeline({bench_step("ps", CleanLevel::all, "deep"), bench_step("a", CleanLevel::all)});
  Result<PipelineRunReport> report = execute_pipeline(
      bench.ports(), pipeline, {bench_module("ps", EngineKind::powershell), bench_module("a")});
  ASSERT_TRUE(report) << report.error();
  // Each entry is the module id and the action, with a dash where the step has none. The order is
  // that of the steps.
  EXPECT_EQ(bench.scanned, (std::vector<std::string>{"ps deep", "a -"}));
  // The steady clock moves 5 ms per reading: two readings per step, the removal unread.
  EXPECT_EQ(report->steps[0].duration_ms, 5u);
  // The module's statistics were recorded with the scan's figures.
  const auto meta = read_module_meta(bench.root.ctx(), module_meta_path(bench.root.ctx()));
  // Fatal, because at() throws on a key that is absent.
  ASSERT_EQ(meta.count("ps"), 1u);
  EXPECT_EQ(meta.at("ps").last_items, 1u);
  // The statistics hold the size that the scan found, 7 bytes, and not an amount freed by a
  // removal.
  EXPECT_EQ(meta.at("ps").last_bytes, 7u);
  EXPECT_EQ(meta.at("ps").last_duration_ms, 5u);
}

// The item names a key but no value. Treating it as a plain key deletion would take the whole key
// with its other values, so the real removal routine has to refuse it.
TEST(PipelineRunner, ARegistryValueWithoutANameIsRefusedAndNoKeyIsDeleted) {
  RunnerBench bench;
  // The lock and bin objects are captured by reference in the removal lambda, so they must live
  // until the run has returned.
  testing::InProcessLocks locks;
  testing::RecordingBin bin(bench.root.ctx(), bench.root.path("bin"));
  pipelines::PipelineRunPorts ports = bench.ports();
  // The removal routine of the product: one mapping from kind to routine for
  // delete_items and the runner.
  ports.remove = [&](const cleanup::DeleteRequest& request) {
    // The ports are put together anew for each request, while the context, bin and locks behind
    // them stay the same.
    return cleanup::delete_item(cleanup::RemovalPorts{bench.root.ctx(), bin, locks}, request);
  };
  bench.finds["reg"] = {
      bench_item("HKCU\\Software\\Corvantix-Test", 0, ItemKind::registry_value, std::nullopt)};
  const Pipeline pipeline = bench_pipeline({bench_step("reg", CleanLevel::all)});
  // On Windows the audit log is the user's own: only the lines this run adds count.
  const std::size_t before = cleanup::read_audit_log(bench.root.ctx()).size();
  Result<PipelineRunReport> report =
      execute_pipeline(ports, pipeline, {bench_module("reg", EngineKind::registry)});
  // The refusal belongs to the step. The run as a whole still succeeds and reports it.
  ASSERT_TRUE(report) << report.error();
  ASSERT_EQ(report->steps.size(), 1u);
  EXPECT_EQ(report->steps[0].items_cleaned, 0u);
  EXPECT_EQ(report->steps[0].error, std::string(cleanup::kValueNameRequired));
  const auto audit = cleanup::read_audit_log(bench.root.ctx());
  // Exactly one line is added, so the new one sits at index before. With 3 lines in the log
  // beforehand, the size becomes 4 and the entry is audit[3].
  ASSERT_EQ(audit.size(), before + 1);
  EXPECT_EQ(audit[before].action, "reg-delete");
  EXPECT_EQ(audit[before].target, "HKCU\\Software\\Corvantix-Test");
  // A refused removal is logged too, marked as not ok, so the log shows the attempt and its
  // target.
  EXPECT_FALSE(audit[before].ok);
}

}  // namespace
}  // namespace corvantix::pipelines
