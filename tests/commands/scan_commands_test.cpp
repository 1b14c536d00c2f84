// The scan commands through the real dispatcher and command table: in this process,
// where the test can hold a running scan at a folder and cancel it, and in the command
// driver as a child process with its own stand-in drive.
#include "commands/scan_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/command_table.h"
#include "commands/dispatch.h"
#include "commands/driver_harness.h"
#include "fixtures/scan/scan_fixture.h"
#include "modules/catalogue_fixture.h"
#include "platform/random.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "wire/json.h"
#include "wire/time_text.h"

namespace corvantix::commands {
namespace {

using namespace std::chrono_literals;
using testing::SystemJunkDrive;
using wire::Json;

// Runs scans over a seeded drive and compares the selected paths, totals, progress events and
// recorded module data. In-process tests send calls through the dispatcher and read one outbound
// queue, which carries events and replies together; the child tests read the driver's output lines
// instead. Modules are found only after list_modules has loaded the catalogue, so most tests send
// it first. The in-process clock is fixed at 07:00 UTC on 5 March 2024, which makes the recorded
// run time predictable.
const platform::FileTime kNow = std::chrono::time_point_cast<platform::FileTime::duration>(
    std::chrono::sys_days(std::chrono::year(2024) / 3 / 5) + 7h);

// Keeps the order of the items, so comparing the result also checks the sorting.
std::vector<std::string> item_paths(const Json& result) {
  std::vector<std::string> out;
  for (const Json& item : result.at("items")) out.push_back(item.at("path").get<std::string>());
  return out;
}

// The order of the members matters: drive_ is built from fixture_, and dispatcher_ from the
// runtime, queue and context declared above it. replies_ and events_ hold what was read from the
// queue while waiting for something else.
class ScanCommands : public ::testing::Test {
 protected:
  ScanCommands() {
    fixture_.ctx().clock = std::make_unique<testing::FixedClock>(kNow);
    install_catalogue_host(fixture_.host());
  }
  ~ScanCommands() override { install_catalogue_host({}); }

  // Sends one call as the page would; returns its id.
  std::uint64_t send(const std::string& name, const std::string& args_json) {
    CommandInvocation invocation;
    invocation.name = name;
    invocation.args = wire::RawValue(Json::parse(args_json));
    // The id is raised before use, so the first call gets 1 and the value returned below is the
    // one its reply will carry.
    invocation.reply = runtime::ReplyHandle(queue_, ++last_id_);
    deliver_invocation(dispatcher_.handler(), std::move(invocation));
    return last_id_;
  }

  // Reads the outbound queue up to the reply of `id`, keeping the events on the way.
  runtime::Message reply(std::uint64_t id) {
    for (;;) {
      // Looks among the kept replies first, since an earlier wait may already have taken this one
      // off the queue. With a scan pending as id 2 and a cancel as id 3, waiting for 3 may store 2
      // for later.
      if (auto kept = replies_.find(id); kept != replies_.end()) return kept->second;
      std::optional<runtime::Message> m = queue_->pop();
      // A pop without a message ends the wait with a default message, which the caller's checks
      // then judge.
      if (!m) return {};
      if (m->kind == runtime::MessageKind::event) {
        events_.push_back(std::move(*m));
      } else {
        replies_.emplace(m->id, std::move(*m));
      }
    }
  }

  // Waits for the reply and parses its payload. An error reply fails the test with its text and
  // gives an empty value, so the payload is not parsed as JSON.
  Json ok(std::uint64_t id) {
    runtime::Message m = reply(id);
    EXPECT_EQ(m.kind, runtime::MessageKind::reply_ok) << m.payload;
    return m.kind == runtime::MessageKind::reply_ok ? Json::parse(m.payload) : Json();
  }

  // Sees only events already taken off the queue, so a reply must have been awaited first. It also
  // checks that each of them is a progress event.
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const runtime::Message& e : events_) {
      EXPECT_EQ(e.name, "scan://progress");
      out.push_back(Json::parse(e.payload).at("phase").get<std::string>());
    }
    return out;
  }

  testing::CatalogueFixture fixture_;
  SystemJunkDrive drive_{fixture_.root(), kNow};
  std::shared_ptr<runtime::OutboundQueue> queue_ = std::make_shared<runtime::OutboundQueue>();
  runtime::Runtime runtime_;
  Dispatcher dispatcher_{built_command_table(), std::make_shared<AppState>(), runtime_,
                         runtime::EventSink(queue_), fixture_.ctx()};
  std::uint64_t last_id_ = 0;
  std::map<std::uint64_t, runtime::Message> replies_;
  std::vector<runtime::Message> events_;
};

TEST_F(ScanCommands, RunScanAnswersAfterItsStartedAndCompletedEventsAndListModuleMetaShowsIt) {
  // Loads the catalogue; without it the scan would answer that the module was not found.
  ok(send("list_modules", "{}"));
  const Json result = ok(send("run_scan", R"({"moduleId":"system-junk"})"));
  EXPECT_EQ(item_paths(result), SystemJunkDrive::paths(drive_.selected()));
  EXPECT_EQ(result.at("total_size"), SystemJunkDrive::total(drive_.selected()));
  const Json& largest = result.at("items").at(0);
  EXPECT_EQ(largest.at("kind"), "file");
  EXPECT_EQ(largest.at("group"), "User Crash Dumps");
  EXPECT_TRUE(largest.at("value_name").is_null());
  EXPECT_EQ(largest.at("meta"), Json::object());

  const std::vector<std::string> seen = phases();
  // Only the first and last phases are fixed; the number of progress events between them is left
  // open.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), "started");
  // Reading stopped at the scan's reply, so finding "completed" here shows that it was queued
  // before the answer.
  EXPECT_EQ(seen.back(), "completed");
  // In this event items is a count, while in the scan's result it is the list itself.
  EXPECT_EQ(Json::parse(events_.back().payload).at("items"), drive_.selected().size());

  const Json meta = ok(send("list_module_meta", "{}"));
  ASSERT_TRUE(meta.contains("system-junk")) << meta.dump();
  const Json& junk = meta.at("system-junk");
  EXPECT_EQ(junk.at("lastRunAt"), "2024-03-05T07:00:00Z");
  EXPECT_EQ(junk.at("lastItems"), drive_.selected().size());
  EXPECT_EQ(junk.at("lastBytes"), SystemJunkDrive::total(drive_.selected()));
}

TEST_F(ScanCommands, CancelScanStopsARunningScanWhichAnswersWhatItHadFound) {
  // The module's roots are walked in order: %TEMP% first, %SystemRoot%\Prefetch later.
  testing::ListingHold hold(drive_.windows() + "\\Prefetch");
  hold.install(fixture_.root());
  ok(send("list_modules", "{}"));
  // The reply is not awaited here, because the scan is about to block and waiting would hang the
  // test.
  const std::uint64_t scan = send("run_scan", R"({"moduleId":"system-junk"})");
  // Once the scan has reached the held folder, the temp folder is already done, which fixes what
  // it has found so far.
  hold.wait_arrived(1);
  // The cancel must be answered while the scan is still held. Released first, the scan could
  // finish and the cancel would find nothing running.
  EXPECT_EQ(ok(send("cancel_scan", R"({"moduleId":"system-junk"})")), true);
  hold.release_all();

  const Json result = ok(scan);
  EXPECT_EQ(item_paths(result), SystemJunkDrive::paths(drive_.selected_in_temp()));
  // A cancelled scan still ends with "completed" and answers normally, with the partial list.
  EXPECT_EQ(phases().back(), "completed");
  EXPECT_EQ(Json::parse(events_.back().payload).at("items"), drive_.selected_in_temp().size());
  // The scan has ended, so a second cancel finds nothing to stop.
  EXPECT_EQ(ok(send("cancel_scan", R"({"moduleId":"system-junk"})")), false);
  // The partial run is recorded like a full one.
  EXPECT_EQ(ok(send("list_module_meta", "{}")).at("system-junk").at("lastItems"),
            drive_.selected_in_temp().size());
}

TEST_F(ScanCommands, RunScansAnswersAnArrayWithoutEvents) {
  ok(send("list_modules", "{}"));
  const Json results = ok(send("run_scans", R"({"moduleIds":["system-junk","nope"]})"));
  // Two ids go in and one result comes out: the unknown "nope" is dropped without an error.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(item_paths(results[0]), SystemJunkDrive::paths(drive_.selected()));
  // Waiting for the reply has already drained everything queued before it, so an event sent during
  // the scan would show up here.
  EXPECT_TRUE(events_.empty());
}

TEST_F(ScanCommands, BeforeTheCatalogueIsLoadedNothingIsFoundOrRunning) {
  runtime::Message missing = reply(send("run_scan", R"({"moduleId":"system-junk"})"));
  EXPECT_EQ(missing.kind, runtime::MessageKind::reply_err);
  EXPECT_EQ(missing.payload, "Module not found: system-junk");
  EXPECT_EQ(ok(send("cancel_scan", R"({"moduleId":"system-junk"})")), false);
  EXPECT_EQ(ok(send("list_module_meta", "{}")), Json::object());
  EXPECT_TRUE(events_.empty());
}

TEST_F(ScanCommands, ArgumentsOfTheWrongShapeAreRefusedBeforeAnythingRuns) {
  struct Case {
    std::string name;
    std::string args;
    std::string key;
  };
  // Covers absent keys, wrong types and null. A bad element inside the list, as in ["a",1], is
  // reported under the name of the whole argument.
  const Case cases[] = {
      {"run_scan", "{}", "moduleId"},
      {"run_scan", R"({"moduleId":5})", "moduleId"},
      {"run_scans", "{}", "moduleIds"},
      {"run_scans", R"({"moduleIds":"system-junk"})", "moduleIds"},
      {"run_scans", R"({"moduleIds":["a",1]})", "moduleIds"},
      {"cancel_scan", R"({"moduleId":null})", "moduleId"},
  };
  // With the catalogue loaded, a call that got past decoding would find its module, so the
  // refusals cannot come from a missing one.
  ok(send("list_modules", "{}"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    runtime::Message m = reply(send(c.name, c.args));
    EXPECT_EQ(m.kind, runtime::MessageKind::reply_err);
    EXPECT_EQ(m.payload.rfind("invalid args `" + c.key + "` for command `" + c.name + "`: ", 0), 0u)
        << m.payload;
  }
  EXPECT_TRUE(events_.empty());
  // An empty record confirms that none of the refused calls ran a scan.
  EXPECT_EQ(ok(send("list_module_meta", "{}")), Json::object());
}

// The driver child reads all its requests at once and starts a background call as soon
// as it reads it, so a `run_scan` in the same child would race the `list_modules` that
// loads the catalogue. The child therefore runs what it can run in a fixed order:
// synchronous calls, and `run_scan` where its answer does not depend on that race.
std::map<std::uint64_t, Json> replies_without_events(const testing::ChildRun& run) {
  std::map<std::uint64_t, Json> out;
  for (const std::string& line : run.out) {
    Json message = Json::parse(line);
    EXPECT_FALSE(message.contains("event")) << line;
    if (message.contains("id") && message.at("id").is_number()) {
      // The id is copied out before the message is moved into the map.
      const auto id = message.at("id").get<std::uint64_t>();
      out[id] = std::move(message);
    }
  }
  return out;
}

TEST(ScanCommandsChild, BeforeTheCatalogueIsLoadedRunScanFindsNothingAndEmitsNothing) {
  testing::TempRoot root;
  testing::ChildRun run = testing::run_driver_child(
      root, {R"({"id":1,"cmd":"run_scan","args":{"moduleId":"system-junk"}})",
             R"({"id":2,"cmd":"cancel_scan","args":{"moduleId":"system-junk"}})"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::map<std::uint64_t, Json> replies = replies_without_events(run);
  // Exactly one line per request, so no further output such as an event came along.
  EXPECT_EQ(run.out.size(), 2u);
  // Replies are looked up by id because their order is not fixed. A missing one gives an empty
  // value, which fails the comparison.
  EXPECT_EQ(replies[1], Json::parse(R"({"id":1,"err":"Module not found: system-junk"})"));
  EXPECT_EQ(replies[2], Json::parse(R"({"id":2,"ok":false})"));
}

TEST(ScanCommandsChild, SystemJunkOnASeededTempFolderSelectsExactlyItsFilesAndIsRecorded) {
  testing::TempRoot root;
  platform::Context& ctx = root.ctx();
  const std::optional<std::string> temp = ctx.env->get("TEMP");
  ASSERT_TRUE(temp.has_value());
  // The child expands %TEMP% as this process does: on Linux inside the test's own
  // stand-in drive, under Wine to the same folder of the prefix.
  const std::string folder = *temp + "\\scan-" + platform::uuid_v4(*ctx.random);
  const auto now = ctx.clock->now();
  // Ten days old, and cut to whole seconds so that the time can be compared with the text in the
  // result.
  const auto old = std::chrono::floor<std::chrono::seconds>(now - 24h * 10);
  testing::seed_file(root, folder + "\\a.tmp", 5000, old);
  testing::seed_file(root, folder + "\\sub\\b.log", 3000, old);
  testing::seed_file(root, folder + "\\sub\\deep\\c.bin", 4000, old);
  // This file and the next two must not be selected: one is only an hour old, the others are a
  // .lock file and desktop.ini.
  testing::seed_file(root, folder + "\\fresh.tmp", 9000, now - 1h);
  testing::seed_file(root, folder + "\\sub\\x.lock", 8000, old);
  testing::seed_file(root, folder + "\\desktop.ini", 10, old);
  // Ordered by size, largest first: 5000, 4000, 3000. That puts c.bin ahead of b.log, although it
  // was seeded after it.
  const std::vector<std::string> expected = {folder + "\\a.tmp", folder + "\\sub\\deep\\c.bin",
                                             folder + "\\sub\\b.log"};

  testing::ChildRun run = testing::run_driver_child(
      root, {R"({"id":1,"cmd":"list_modules"})",
             R"({"id":2,"cmd":"run_scans","args":{"moduleIds":["system-junk"]}})",
             R"({"id":3,"cmd":"list_module_meta"})"});
  (void)ctx.fs->remove_all(folder);
  // The seeded folder is already removed by now, so an assertion that ends the test early leaves
  // no files behind.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::map<std::uint64_t, Json> replies = replies_without_events(run);
  ASSERT_TRUE(replies[2].contains("ok")) << replies[2].dump();
  const Json& results = replies[2].at("ok");
  ASSERT_EQ(results.size(), 1u);
  const Json& junk = results[0];

  // The temp folder may hold files of others, so only paths under this test's own folder are
  // compared.
  std::vector<std::string> mine;
  for (const Json& item : junk.at("items")) {
    const std::string path = item.at("path").get<std::string>();
    if (path.rfind(folder + "\\", 0) != 0) continue;
    mine.push_back(path);
    EXPECT_EQ(item.at("last_modified"),
              wire::format_time_z(std::chrono::time_point_cast<wire::TimePoint::duration>(old)));
    EXPECT_EQ(item.at("group"), "Temp Files");
  }
  EXPECT_EQ(mine, expected);
#ifndef _WIN32
  // The stand-in drive holds nothing else the module selects.
  EXPECT_EQ(item_paths(junk), expected);
#endif

  const Json& meta = replies[3].at("ok");
  ASSERT_TRUE(meta.contains("system-junk")) << meta.dump();
  // Compared with the scan's own result and not with the three seeded files, as the scan may have
  // selected others too.
  EXPECT_EQ(meta.at("system-junk").at("lastItems"), junk.at("items").size());
  EXPECT_EQ(meta.at("system-junk").at("lastBytes"), junk.at("total_size"));
  EXPECT_TRUE(meta.at("system-junk").at("lastRunAt").is_string());
}

}  // namespace
}  // namespace corvantix::commands
