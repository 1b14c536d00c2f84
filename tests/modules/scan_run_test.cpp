// Scan runs over the loaded catalogue on a private drive seeded for "system-junk": the
// events a run sends, cancellation, refusals, failed jobs and the statistics it leaves.
#include "modules/scan_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/scan/scan_fixture.h"
#include "modules/catalogue.h"
#include "modules/catalogue_fixture.h"
#include "modules/engine_dispatch.h"
#include "modules/module_meta.h"
#include "settings/powershell_allowed.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using namespace std::chrono_literals;
using testing::SystemJunkDrive;
using wire::Json;

// 07:00 UTC on 5 March 2024, used both for the wall clock and for seeding the drive, so file ages
// do not depend on the day the tests run.
const platform::FileTime kRunNow = std::chrono::time_point_cast<platform::FileTime::duration>(
    std::chrono::sys_days(std::chrono::year(2024) / 3 / 5) + 7h);

// A monotonic clock that moves on by `step` at every reading, from any thread.
SteadyClock step_clock(std::chrono::milliseconds step) {
  // Copying a `std::function` copies its lambda, so the counter lives behind a shared pointer and
  // the copies continue one sequence. With a 10 ms step the readings are 0, 10, 20 ms past the
  // first, and 200 ms have passed after twenty further readings.
  auto reads = std::make_shared<std::atomic<int>>(0);
  return [reads, step] { return SteadyTime{} + 1h + step * reads->fetch_add(1); };
}

Manifest module(std::string id, EngineKind engine, std::vector<std::string> roots = {}) {
  Manifest m;
  m.id = id;
  m.name = "Module " + id;
  m.engine = engine;
  for (std::string& r : roots) {
    PathSpec p;
    p.path = std::move(r);
    m.scan.paths.push_back(std::move(p));
  }
  return m;
}

std::vector<std::string> paths_of(const ScanResult& result) {
  std::vector<std::string> out;
  for (const ScanItem& item : result.items) out.push_back(item.path);
  return out;
}

class ScanRun : public ::testing::Test {
 protected:
  // The context's clock and the seeded files take the same instant, so "old" means the same to the
  // engine as to the drive. The catalogue is loaded last, into `manifests_`, which is what `env()`
  // hands to a run.
  ScanRun() {
    fixture_.ctx().clock = std::make_unique<testing::FixedClock>(kRunNow);
    drive_ = std::make_unique<SystemJunkDrive>(fixture_.root(), kRunNow);
    reload_modules(manifests_, fixture_.ctx(), fixture_.host());
  }
  // The PowerShell switch is shared beyond this fixture, so a test that turns it off must not
  // leave it off for the next one.
  ~ScanRun() override { settings::set_powershell_allowed(true); }

  // `clock` is the monotonic one that times the events; the recorded run time comes from the wall
  // clock in the context. The sink captures the fixture, so a run must end before the fixture
  // goes.
  ScanRunEnv env(SteadyClock clock = steady_now) {
    return ScanRunEnv{manifests_, fixture_.ctx(), runtime_,
                      [this](std::string payload) { received(payload); }, std::move(clock)};
  }

  // Every payload so far, read back.
  std::vector<Json> payloads() {
    // Hands out a copy made under the lock, since events may arrive on another thread while the
    // test goes through the list.
    std::lock_guard lock(mutex_);
    return payloads_;
  }
  std::vector<std::string> phases() {
    std::vector<std::string> out;
    for (const Json& p : payloads()) out.push_back(p.at("phase").get<std::string>());
    return out;
  }

  // Read again on each call, so a test sees what the runs so far have stored and not an earlier
  // copy.
  ModuleMetaTable stored_meta() { return read_module_meta(ctx(), module_meta_path(ctx())); }
  platform::Context& ctx() { return fixture_.ctx(); }

  void add_module(Manifest m) {
    manifests_.write([&](std::vector<Manifest>& list) { list.push_back(std::move(m)); });
  }

  // Runs on the thread that emits, before the payload is kept.
  std::function<void(const Json&)> on_payload_;

  testing::CatalogueFixture fixture_;
  std::unique_ptr<SystemJunkDrive> drive_;
  ManifestList manifests_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{2, 1}};

 private:
  // The hook runs before the lock is taken, so it may call `cancel_scan` or `payloads()` without
  // blocking itself; the payload it is given is not yet in the list. Text that is not valid JSON
  // throws at the parse.
  void received(const std::string& text) {
    Json payload = Json::parse(text);
    if (on_payload_) on_payload_(payload);
    std::lock_guard lock(mutex_);
    payloads_.push_back(std::move(payload));
  }

  std::mutex mutex_;
  std::vector<Json> payloads_;
};

TEST_F(ScanRun, SystemJunkFindsExactlyTheSelectedFilesLargestFirstAndRecordsTheRun) {
  Result<ScanResult> result = run_scan(env(), "system-junk");
  ASSERT_TRUE(result.ok()) << result.error();

  // `selected()` gives the expected files in result order, so the comparison of paths checks the
  // sorting as well as the choice.
  const auto expected = drive_->selected();
  EXPECT_EQ(result->module_id, "system-junk");
  EXPECT_EQ(result->module_name, "System Junk");
  EXPECT_EQ(paths_of(*result), SystemJunkDrive::paths(expected));
  EXPECT_EQ(result->total_size, SystemJunkDrive::total(expected));
  for (const ScanItem& item : result->items) {
    EXPECT_EQ(item.last_modified,
              std::chrono::time_point_cast<wire::TimePoint::duration>(drive_->old_time()))
        << item.path;
  }

  const std::vector<Json> events = payloads();
  // This run uses the real clock, so the number of events between the first and the last depends
  // on the machine's speed and may be zero. The loop below then has no turns, and otherwise
  // requires each one in between to be "scanning".
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), Json::parse(R"({"bytes":0,"durationMs":0,"items":0,)"
                                        R"("moduleId":"system-junk","moduleName":"System Junk",)"
                                        R"("phase":"started"})"));
  const Json& completed = events.back();
  EXPECT_EQ(completed.at("phase"), "completed");
  EXPECT_EQ(completed.at("items"), expected.size());
  EXPECT_EQ(completed.at("bytes"), SystemJunkDrive::total(expected));
  EXPECT_FALSE(completed.contains("currentPath"));
  for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].at("phase"), "scanning");

  const ModuleMetaTable meta = stored_meta();
  ASSERT_EQ(meta.count("system-junk"), 1u);
  const ModuleMeta& junk = meta.at("system-junk");
  // Both sides are brought to the wire's time unit first, as the file time type has its own
  // resolution.
  EXPECT_EQ(junk.last_run_at, std::chrono::time_point_cast<wire::TimePoint::duration>(kRunNow));
  EXPECT_EQ(junk.last_items, expected.size());
  EXPECT_EQ(junk.last_bytes, SystemJunkDrive::total(expected));
  EXPECT_FALSE(cancel_scan("system-junk")) << "the entry ends with the scan";
}

TEST_F(ScanRun, ScanningEventsOnALargeTreeComeAtLeast200msApart) {
  for (int i = 0; i < 300; ++i) {
    testing::seed_file(fixture_.root(), drive_->temp() + "\\big\\f" + std::to_string(i) + ".tmp",
                       100, drive_->old_time());
  }
  // Every reading 10 ms later: a throttle-free run would send one event per item.
  Result<ScanResult> result = run_scan(env(step_clock(10ms)), "system-junk");
  ASSERT_TRUE(result.ok()) << result.error();
  const std::size_t found = result->items.size();
  ASSERT_EQ(found, 300 + drive_->selected().size());

  const std::vector<Json> events = payloads();
  // At least three events means at least one "scanning" event, so the checks in the loop cannot
  // pass for want of anything to look at. It also keeps the range that drops the first and last
  // event valid.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().at("phase"), "started");
  EXPECT_EQ(events.back().at("phase"), "completed");
  const std::vector<std::string> found_paths = paths_of(*result);
  const std::vector<Json> scanning(events.begin() + 1, events.end() - 1);
  EXPECT_LT(scanning.size(), found / 10) << "far fewer events than items";
  // Starting at zero applies the 200 ms rule to the first "scanning" event too, measured from the
  // start of the run.
  std::uint64_t last_ms = 0, last_items = 0;
  for (const Json& e : scanning) {
    ASSERT_EQ(e.at("phase"), "scanning");
    const auto ms = e.at("durationMs").get<std::uint64_t>();
    const auto items = e.at("items").get<std::uint64_t>();
    EXPECT_GE(ms, last_ms + 200) << e.dump();
    EXPECT_GT(items, last_items) << e.dump();
    EXPECT_LE(items, found);
    EXPECT_EQ(e.at("moduleId"), "system-junk");
    const std::string path = e.at("currentPath").get<std::string>();
    EXPECT_NE(std::find(found_paths.begin(), found_paths.end(), path), found_paths.end()) << path;
    last_ms = ms;
    last_items = items;
  }
}

TEST_F(ScanRun, ACancelAtTheFirstScanningEventEndsTheScanWithTheItemsFoundSoFar) {
  // The sizes run from 100 to 399 bytes, all different, so the order check below has something to
  // tell apart.
  for (int i = 0; i < 300; ++i) {
    testing::seed_file(fixture_.root(), drive_->temp() + "\\big\\f" + std::to_string(i) + ".tmp",
                       100 + static_cast<std::size_t>(i), drive_->old_time());
  }
  std::optional<std::uint64_t> items_at_cancel;
  bool answered = false;
  // Runs on the engine's thread while it counts an item, so the engine's next look at
  // the flag already sees the request.
  on_payload_ = [&](const Json& p) {
    // Only the first "scanning" event cancels; the "started" and "completed" events and later ones
    // pass through, and the count kept is the one at the request.
    if (p.at("phase") != "scanning" || items_at_cancel) return;
    items_at_cancel = p.at("items").get<std::uint64_t>();
    answered = cancel_scan("system-junk");
  };
  Result<ScanResult> result = run_scan(env(step_clock(10ms)), "system-junk");
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(items_at_cancel.has_value());
  EXPECT_TRUE(answered);

  // The event counts the item that set it off, and that item is still in the result. One more item
  // here would mean that the engine went on after the request.
  EXPECT_EQ(result->items.size(), *items_at_cancel);
  EXPECT_LT(result->items.size(), 300u);
  // The items found before the cancel are sorted like those of a full scan, equal sizes in either
  // order.
  EXPECT_TRUE(std::is_sorted(result->items.begin(), result->items.end(),
                             [](const ScanItem& a, const ScanItem& b) { return a.size > b.size; }));
  std::uint64_t sum = 0;
  for (const ScanItem& item : result->items) sum += item.size;
  EXPECT_EQ(result->total_size, sum);

  // A cancelled run is a success with fewer items: it still sends "completed" and still records
  // its statistics, both with the partial totals.
  const Json completed = payloads().back();
  EXPECT_EQ(completed.at("phase"), "completed");
  EXPECT_EQ(completed.at("items"), result->items.size());
  EXPECT_EQ(completed.at("bytes"), sum);
  const ModuleMeta meta = stored_meta().at("system-junk");
  EXPECT_EQ(meta.last_items, result->items.size());
  EXPECT_EQ(meta.last_bytes, sum);
  EXPECT_FALSE(cancel_scan("system-junk"));
}

TEST_F(ScanRun, RefusalsAnswerTheirTextAndLeaveNoTrace) {
  add_module(module("ps-module", EngineKind::powershell));
  settings::set_powershell_allowed(false);
  ManifestList never_loaded;
  struct Case {
    // Held by reference so that the cases look at the fixture's own list, which includes the
    // PowerShell module added above, and at a list that was never filled.
    ManifestList& manifests;
    std::string id;
    std::string error;
  };
  // Ids are matched letter for letter, so "System-Junk" does not find "system-junk". An empty
  // catalogue gives the same answer as an unknown id.
  const Case cases[] = {
      {manifests_, "nope", "Module not found: nope"},
      {manifests_, "System-Junk", "Module not found: System-Junk"},
      {never_loaded, "system-junk", "Module not found: system-junk"},
      {manifests_, "ps-module",
       "PowerShell modules are disabled. Enable them in Settings → Advanced."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ScanRunEnv run = env();
    // Takes everything from `env()` except the catalogue, which comes from the case.
    ScanRunEnv in_state{c.manifests, run.ctx, run.runtime, run.emit, run.clock};
    Result<ScanResult> result = run_scan(in_state, c.id);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_FALSE(cancel_scan(c.id));
  }
  // A refusal comes before the "started" event, so a listener is never left waiting for a
  // "completed", and the stored statistics stay an empty object.
  EXPECT_TRUE(payloads().empty());
  EXPECT_EQ(list_module_meta(ctx()), "{}");
}

TEST_F(ScanRun, AJobThatFailsAnswersScanTaskAndRecordsNothing) {
  // Compared in lower case because Windows paths ignore case, and the engine may spell the folder
  // differently from the drive.
  const std::string temp = ascii_lower(drive_->temp());
  // The wrapper takes over the present file system before it is put in its place, so the seeded
  // files remain behind it. Only the temp folder makes the hook throw.
  ctx().fs = std::make_unique<testing::HookedFileSystem>(
      std::move(ctx().fs), [temp](const std::string& path) {
        if (ascii_lower(path) == temp) throw std::runtime_error("disk on fire");
      });
  Result<ScanResult> result = run_scan(env(), "system-junk");
  ASSERT_FALSE(result.ok());
  // `rfind` from position 0 is a prefix test. What follows "task " is left open, and the
  // exception's own text is looked for separately.
  EXPECT_EQ(result.error().rfind("scan task: task ", 0), 0u) << result.error();
  EXPECT_NE(result.error().find("panicked with message \"disk on fire\""), std::string::npos)
      << result.error();
  // The job fails after the run was announced, so "started" has gone out already; no "completed"
  // follows it.
  EXPECT_EQ(phases(), std::vector<std::string>{"started"});
  EXPECT_FALSE(cancel_scan("system-junk"));
  EXPECT_EQ(list_module_meta(ctx()), "{}");
}

// Two scans of one module overlap, each held at the listing of the temp folder. Waiting for the
// first arrival before starting the second thread settles which is the earlier one. When the first
// ends, it must not take away the entry through which the second is cancelled.
TEST_F(ScanRun, TheEndOfAnEarlierScanLeavesALaterScanOfTheSameModuleCancellable) {
  testing::ListingHold hold(drive_->temp());
  hold.install(fixture_.root());
  std::optional<Result<ScanResult>> earlier, later;
  std::thread first([&] { earlier.emplace(run_scan(env(), "system-junk")); });
  hold.wait_arrived(1);
  std::thread second([&] { later.emplace(run_scan(env(), "system-junk")); });
  hold.wait_arrived(2);

  hold.release(1);
  first.join();
  // Has to come between the end of the first scan and the release of the second. The second then
  // finds its flag set when its listing returns and keeps nothing, while the first has the full
  // selection.
  EXPECT_TRUE(cancel_scan("system-junk"));
  hold.release(2);
  second.join();

  ASSERT_TRUE(earlier && earlier->ok());
  ASSERT_TRUE(later && later->ok());
  EXPECT_EQ(paths_of(**earlier), SystemJunkDrive::paths(drive_->selected()));
  EXPECT_TRUE((*later)->items.empty()) << "cancelled before its first entry";
  EXPECT_FALSE(cancel_scan("system-junk"));
}

TEST_F(ScanRun, EachEngineKindReachesItsOwnEngine) {
  // `run_engine` is called directly from here on, so these modules need not be in the catalogue
  // and no events are sent.
  const Manifest files = module("files", EngineKind::json, {drive_->local() + "\\CrashDumps"});
  EXPECT_EQ(run_engine(ctx(), files).items.size(), 2u);

  // Two copies of one content: the duplicates engine reports one of them.
  testing::seed_file(fixture_.root(), fixture_.root().path("Copies\\a.bin"), 2000,
                     drive_->old_time());
  testing::seed_file(fixture_.root(), fixture_.root().path("Copies\\b.bin"), 2000,
                     drive_->old_time());
  Manifest copies = module("copies", EngineKind::duplicates);
  copies.duplicates = DuplicatesRule{{fixture_.root().path("Copies")}, {}, {}, 1, std::nullopt};
  EXPECT_EQ(run_engine(ctx(), copies).items.size(), 1u);

  // The PowerShell engine starts the interpreter on the module's script.
  fixture_.root().write("ps\\scan.ps1", "Write-Output '[]'");
  Manifest script = module("script", EngineKind::powershell);
  script.script = "scan.ps1";
  script.module_dir = fixture_.root().path("ps");
  auto launcher = std::make_unique<testing::RecordingLauncher>();
  // Taken before the launcher moves into the context. The object itself does not move, so the
  // reference holds as long as the context keeps that launcher.
  const testing::RecordingLauncher& started = *launcher;
  ctx().processes = std::move(launcher);
  const ScanResult ran = run_engine(ctx(), script);
  EXPECT_EQ(ran.module_id, "script");
  EXPECT_TRUE(ran.items.empty());
  const std::vector<platform::ProcessSpec> starts = started.started();
  ASSERT_EQ(starts.size(), 1u);
  const std::vector<std::string>& args = starts[0].args;
  // The script has to reach the interpreter as a file argument; the rest of the command line is
  // left open here.
  EXPECT_NE(std::find(args.begin(), args.end(), "-File"), args.end());
}

TEST_F(ScanRun, AnEngineThatCountsNothingSendsOnlyStartedAndCompleted) {
  add_module(module("registry-module", EngineKind::registry));
  Result<ScanResult> result = run_scan(env(), "registry-module");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->items.empty());
  EXPECT_EQ(phases(), (std::vector<std::string>{"started", "completed"}));
}

// Replaces the loaded catalogue with three modules whose order matters: the PowerShell one stands
// between the two that find files, and "beta" comes last though tests ask for it first.
class ScanRuns : public ScanRun {
 protected:
  ScanRuns() {
    manifests_.replace({module("alpha", EngineKind::json, {"%LOCALAPPDATA%\\CrashDumps"}),
                        module("ps-module", EngineKind::powershell),
                        module("beta", EngineKind::json, {"%LOCALAPPDATA%\\Elsewhere"})});
  }
};

TEST_F(ScanRuns, AnswerInCatalogueOrderOnceEachAndPassOverUnknownIds) {
  // Asked for beta, alpha, alpha and an unknown id, the answer is alpha then beta: the catalogue
  // sets the order, a repeat is not scanned twice, and an unknown id is no error here, unlike in
  // `run_scan`.
  const std::vector<ScanResult> results =
      run_scans(manifests_, ctx(), {"beta", "alpha", "alpha", "nope"});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].module_id, "alpha");
  EXPECT_EQ(paths_of(results[0]),
            (std::vector<std::string>{drive_->local() + "\\CrashDumps\\app.exe.1.dmp",
                                      drive_->local() + "\\CrashDumps\\desktop.ini"}));
  EXPECT_EQ(results[1].module_id, "beta");
  EXPECT_EQ(results[1].total_size, 70000u);

  // The repeated id and the unknown one add no entries, and alpha's 30100 bytes are those of one
  // scan, not two.
  const ModuleMetaTable meta = stored_meta();
  EXPECT_EQ(meta.size(), 2u);
  EXPECT_EQ(meta.at("alpha").last_items, 2u);
  EXPECT_EQ(meta.at("alpha").last_bytes, 30100u);
  EXPECT_EQ(meta.at("beta").last_items, 1u);
  // `run_scans` is given no sink, so it has no way to send progress to this fixture.
  EXPECT_TRUE(payloads().empty());

  EXPECT_TRUE(run_scans(manifests_, ctx(), {}).empty());
  ManifestList never_loaded;
  EXPECT_TRUE(run_scans(never_loaded, ctx(), {"alpha"}).empty());
}

TEST_F(ScanRuns, GiveARefusedPowerShellModuleAnEmptyResultAndStillRecordIt) {
  settings::set_powershell_allowed(false);
  const std::vector<ScanResult> results = run_scans(manifests_, ctx(), {"ps-module", "alpha"});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].module_id, "alpha");
  // The refusal shows only as an empty result with the module's id and name and zero totals.
  // `run_scan` answers an error for the same module and records nothing; here the run is stored
  // with a time and zeros.
  EXPECT_EQ(results[1], (ScanResult{"ps-module", "Module ps-module", {}, 0, 0}));
  const ModuleMeta ps = stored_meta().at("ps-module");
  EXPECT_EQ(ps.last_items, 0u);
  EXPECT_EQ(ps.last_bytes, 0u);
  EXPECT_TRUE(ps.last_run_at.has_value());
}

TEST_F(ScanRuns, CannotBeReachedByCancelScan) {
  testing::ListingHold hold(drive_->local() + "\\Elsewhere");
  hold.install(fixture_.root());
  std::vector<ScanResult> results;
  std::thread scanning([&] { results = run_scans(manifests_, ctx(), {"beta"}); });
  // Once the listing is reached the scan is surely under way, so the false answer below means that
  // it cannot be cancelled by id, not that it had yet to start or was over.
  hold.wait_arrived(1);
  EXPECT_FALSE(cancel_scan("beta"));
  // Must come before the join, or the scanning thread would wait in its listing for good.
  hold.release_all();
  scanning.join();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].items.size(), 1u) << "ran to its end";
}

}  // namespace
}  // namespace corvantix
