// One page read end to end over a stand-in root: stub collectors over and at the cap,
// failing and crashing, a slow one the list waits for, the elevated road with a fake
// worker (and with the worker's own handler), and the audit line of every read.
#include "forensics/page_read.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "forensics/elevated_read.h"
#include "forensics/forensic_audit.h"
#include "forensics/forensic_fixture.h"
#include "forensics/page_json.h"
#include "forensics/stub_collectors.h"
#include "support/forwarding_file_system.h"
#include "wire/json.h"

namespace corvantix::forensics {
namespace {

using testing::emitting;
using testing::ForensicRoot;
using testing::read_request;
using testing::stub_collector;
using testing::stub_record;

// The fixed time that the fixture's audit lines carry. Its fraction has three digits because the
// writer uses the shortest group of three that holds it.
constexpr const char* kTs = "2024-03-05T07:08:09.250+00:00";

// The audit line without its duration, which the clock of the machine decides.
std::string without_duration(const std::string& line) {
  // The line is parsed, stripped of one key and written again, so the comparisons below rely on
  // the parser keeping the order of keys. A line that does not parse gives an empty text, which
  // matches no expectation.
  auto value = wire::parse_json(line);
  EXPECT_TRUE(value.ok()) << line;
  if (!value) return {};
  // The key is removed only after a check that it is there and holds an unsigned number, so a line
  // that lost its duration still fails.
  EXPECT_TRUE(value->contains("durationMs") && (*value)["durationMs"].is_number_unsigned()) << line;
  value->erase("durationMs");
  return wire::dump(*value);
}

// gtest builds a new fixture for each test, so a registry poisoned in one test and the audit lines
// it wrote do not reach the next.
class PageRead : public ::testing::Test {
 protected:
  // By default the process has no administrator rights and there is no worker. The environment is
  // built anew for each call, while the registry and the root stay the same, so audit lines add up
  // over several reads in one test.
  Result<Wire> read(ForensicReadRequest request, ElevatedRead elevated = nullptr,
                    bool is_elevated = false) {
    return read_artifact_page(root_.env(registry_, std::move(elevated), is_elevated),
                              std::move(request));
  }

  ForensicRoot root_;
  // Separate from artifact_registry(), the process-wide one that the worker's handler reads from.
  // Tests that run the handler have to register there.
  ArtifactRegistry registry_;
};

// Five records are offered to a page with room for three. Those kept are the first three, r0 to
// r2, and the audit line counts them, not the five.
TEST_F(PageRead, APageHoldsAtMostMaxRecordsAndSaysItWasCut) {
  (void)registry_.register_collector(stub_collector("many", emitting("many", 5)));
  Result<Wire> page = read(read_request("many", 3));
  ASSERT_TRUE(page.ok()) << page.error();
  ASSERT_EQ(page->records.size(), 3u);
  EXPECT_EQ(page->records[2].record_id, "r2");
  EXPECT_TRUE(page->stats.truncated);
  EXPECT_EQ(page->stats.emitted_records, 3u);  // what the sink kept, not what was claimed
  EXPECT_EQ(page->stats.scanned_sources, 4u);
  EXPECT_EQ(page->stats.warnings, std::vector<std::string>{"one warning"});
  EXPECT_FALSE(page->next_cursor.has_value());

  ASSERT_EQ(root_.audit_lines().size(), 1u);
  EXPECT_EQ(without_duration(root_.audit_lines()[0]),
            std::string(R"({"ts":")") + kTs +
                R"(","eventType":"forensic_read","artifactId":"many","recordCount":3,"ok":true})");
}

// This one error is turned into a page; the "denied" collector below shows another error that ends
// the read and drops its records.
TEST_F(PageRead, ACollectorThatReturnsLimitReachedStillGivesItsRecords) {
  (void)registry_.register_collector(stub_collector(
      "stops", [](const CollectContext&, RecordSink& sink) -> ForensicResult<ReadStats> {
        (void)sink.emit(stub_record("stops", 0));
        (void)sink.emit(stub_record("stops", 1));
        return ForensicError::limit_reached("max_records");
      }));
  Result<Wire> page = read(read_request("stops", 10));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->records.size(), 2u);
  // An error carries no statistics, so the other counts stay zero and the warnings empty. The two
  // emitted records are counted from the sink, and truncated is true although the cap of ten was
  // not reached.
  EXPECT_EQ(page->stats, (ReadStats{0, 2, 0, true, 0, {}}));
}

// The first collector emits a record before it fails. The record is not handed out, and the audit
// line says 0.
TEST_F(PageRead, EveryFailureIsOneTextAndOneAuditLine) {
  (void)registry_.register_collector(stub_collector(
      "denied", [](const CollectContext&, RecordSink& sink) -> ForensicResult<ReadStats> {
        (void)sink.emit(stub_record("denied", 0));
        return ForensicError::io("Access is denied. (os error 5)");
      }));
  struct Case {
    const char* rule;
    ForensicReadRequest request;
    const char* error;
  } cases[] = {
      {"a collector's error", read_request("denied"), "io: Access is denied. (os error 5)"},
      {"no such collector", read_request("no-such-thing"), "unknown artifact_id: no-such-thing"},
      {"validation, with the id as received", read_request("Lnk"),
       "artifact_id contains invalid char 'L'"},
  };
  // The cases share one root, so the log grows by one line per case and the newest line is the one
  // to compare.
  std::size_t lines = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    Result<Wire> page = read(c.request);
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error(), c.error);
    const auto audit = root_.audit_lines();
    ASSERT_EQ(audit.size(), ++lines);
    // The id is written as received, even when validation refused it: "Lnk" keeps its capital
    // letter. Both texts go through wire::quote, so the expectation is escaped as the log is.
    EXPECT_EQ(without_duration(audit.back()),
              std::string(R"({"ts":")") + kTs + R"(","eventType":"forensic_read","artifactId":)" +
                  wire::quote(c.request.artifact_id) + R"(,"recordCount":0,"ok":false,"error":)" +
                  wire::quote(c.error) + "}");
  }
}

// The answer is the page's text, so a page that cannot be written is the read's failure,
// and audited as one, not as the records collected.
TEST_F(PageRead, APageThatCannotBeWrittenIsAuditedAsTheFailure) {
  (void)registry_.register_collector(stub_collector(
      "bad-path", [](const CollectContext&, RecordSink& sink) -> ForensicResult<ReadStats> {
        (void)sink.emit(stub_record("bad-path", 0));
        // The lone surrogate comes second, behind a good record. Collecting succeeds, and the
        // failure appears only when the page is turned into text.
        ArtifactRecord r = stub_record("bad-path", 1);
        r.fields.push_back({"target", PathValue::from_utf16(u"C:\\\xD800"), Redaction::path});
        (void)sink.emit(std::move(r));
        return ReadStats{};
      }));
  (void)registry_.register_collector(stub_collector("fine", emitting("fine", 2)));
  // One environment serves both reads, which shows that a page that failed to be written does not
  // spoil the next read.
  const ReadEnv env = root_.env(registry_, nullptr, false);
  Result<std::string> bad = read_artifact_page_json(env, read_request("bad-path"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "path contains invalid UTF-8 characters");
  Result<std::string> fine = read_artifact_page_json(env, read_request("fine"));
  ASSERT_TRUE(fine.ok()) << fine.error();
  EXPECT_EQ(wire::parse_json(*fine)->at("records").size(), 2u);
  const auto audit = root_.audit_lines();
  ASSERT_EQ(audit.size(), 2u);
  // Two records were emitted, yet the count is 0: the line is written after the attempt to make
  // the text, so it can report how that ended.
  EXPECT_EQ(without_duration(audit[0]),
            std::string(R"({"ts":")") + kTs +
                R"(","eventType":"forensic_read","artifactId":"bad-path","recordCount":0,)"
                R"("ok":false,"error":"path contains invalid UTF-8 characters"})");
  EXPECT_EQ(without_duration(audit[1]),
            std::string(R"({"ts":")") + kTs +
                R"(","eventType":"forensic_read","artifactId":"fine","recordCount":2,"ok":true})");
}

TEST_F(PageRead, TheCollectorSeesTheQueryAndLimitsButNoCursor) {
  // Declared outside the collector because the context is passed by reference; the copy is what
  // the checks look at after the read has returned.
  CollectContext seen;
  (void)registry_.register_collector(stub_collector(
      "looks", [&seen](const CollectContext& c, RecordSink&) -> ForensicResult<ReadStats> {
        seen = c;
        return ReadStats{};
      }));
  ForensicReadRequest r = read_request("looks", 7);
  r.limits.timeout_ms = 1234;
  r.query.include_undated = true;
  r.query.since = *parse_forensic_time("2024-01-01T00:00:00Z");
  r.query.scope = PathScope{"C:\\Users"};
  // The request is accepted with a cursor, but the read does not act on it, and the page gives
  // none back.
  r.cursor = "ignored-cursor";
  // The collector is not marked admin-only, so it would run either way. The flag is passed just to
  // see it arrive as seen.elevated.
  Result<Wire> page = read(r, nullptr, true);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(seen.limits.max_records, 7u);
  EXPECT_EQ(seen.limits.timeout_ms, 1234u);
  EXPECT_TRUE(seen.query.include_undated);
  EXPECT_EQ(seen.query.since, r.query.since);
  EXPECT_EQ(seen.query.scope, r.query.scope);
  EXPECT_TRUE(seen.elevated);
  EXPECT_FALSE(page->next_cursor.has_value());
}

// The exception travels on to the caller of the read, so a caller must expect it beside the failed
// Result. It also leaves the registry unusable for the other collectors in it.
TEST_F(PageRead, ACrashInsideCollectPoisonsTheRegistry) {
  (void)registry_.register_collector(stub_collector(
      "crashes", [](const CollectContext&, RecordSink&) -> ForensicResult<ReadStats> {
        throw std::runtime_error("collector crashed");
      }));
  (void)registry_.register_collector(stub_collector("fine", emitting("fine", 1)));
  EXPECT_THROW((void)read(read_request("crashes")), std::runtime_error);
  // The crash ends the read like any failure: with its audit line.
  ASSERT_EQ(root_.audit_lines().size(), 1u);
  // The audit text wraps the exception's message in quotes of its own, which the JSON then
  // escapes; hence the \" around it.
  EXPECT_EQ(without_duration(root_.audit_lines()[0]),
            std::string(R"({"ts":")") + kTs +
                R"(","eventType":"forensic_read","artifactId":"crashes","recordCount":0,)"
                R"("ok":false,"error":"panicked with message \"collector crashed\""})");
  // A poisoned registry lists nothing and reports no error here, so an empty list alone does not
  // tell the two states apart. A read does: it fails with its own text, even for a collector that
  // never crashed.
  EXPECT_TRUE(registry_.list_artifacts().empty());
  Result<Wire> later = read(read_request("fine"));
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error(), "registry poisoned");
}

TEST_F(PageRead, TheListWaitsForACollectionThatIsRunning) {
  // m guards collecting, release and order, which three threads use. The one condition variable
  // serves both waits: the test's for collecting and the collector's for release.
  std::mutex m;
  std::condition_variable cv;
  bool collecting = false, release = false;
  std::vector<std::string> order;
  (void)registry_.register_collector(
      stub_collector("slow", [&](const CollectContext&, RecordSink&) -> ForensicResult<ReadStats> {
        std::unique_lock lock(m);
        collecting = true;
        cv.notify_all();
        // The wait gives up m while it sleeps, so the test can set release, and takes it again
        // before "collect ended" is added.
        cv.wait(lock, [&] { return release; });
        order.push_back("collect ended");
        return ReadStats{};
      }));
  // std::launch::async forces a real thread; a deferred call would not start until get(), and the
  // wait below would time out. The future is declared after the variables its thread uses, and its
  // destructor waits for the thread, so they outlive it.
  auto reading = std::async(std::launch::async, [&] { return read(read_request("slow")); });
  {
    // The list must not be asked for before the collector is inside its call, or it could be
    // answered first and the order would say nothing.
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return collecting; }));
  }
  auto listing = std::async(std::launch::async, [&] {
    // Called before m is taken. Holding m here would keep the collector from waking, while this
    // call waits for that same collector to end.
    auto list = registry_.list_artifacts();
    std::lock_guard lock(m);
    order.push_back("list answered");
    return list;
  });
  {
    std::lock_guard lock(m);
    release = true;
    cv.notify_all();
  }
  ASSERT_EQ(listing.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(listing.get().size(), 1u);
  EXPECT_TRUE(reading.get().ok());
  // Read without m, because both get() calls have returned and the two threads are finished with
  // it.
  EXPECT_EQ(order, (std::vector<std::string>{"collect ended", "list answered"}));
}

// ---- the elevated road -------------------------------------------------------------

class ElevatedRoad : public PageRead {
 protected:
  // The test fails if this collector ever runs, which shows that an admin-only read goes to the
  // worker and is not tried locally first.
  ElevatedRoad() {
    (void)registry_.register_collector(stub_collector(
        "admin-only",
        [](const CollectContext&, RecordSink&) -> ForensicResult<ReadStats> {
          ADD_FAILURE() << "collected in a process without administrator rights";
          return ReadStats{};
        },
        true));
  }

  // A worker that answers `answers` and checks that the registry is free meanwhile.
  ElevatedRead worker(Result<std::vector<ElevatedAnswer>> answers) {
    // The answers are copied into the function, since the parameter is gone by the time the read
    // calls it. The fixture, held through this, outlives the read.
    return [this, answers](const ForensicReadRequest& request) {
      asked.push_back(request);
      // Asked from another thread, because a lock held by the reading thread would block the call.
      // The wait turns that into a reported failure after 30 seconds.
      auto list = std::async(std::launch::async, [this] { return registry_.list_artifacts(); });
      EXPECT_EQ(list.wait_for(std::chrono::seconds(30)), std::future_status::ready)
          << "the registry's lock is held while the worker runs";
      return answers;
    };
  }

  // Filled only when the worker is called, so its size shows how often the read turned to it.
  std::vector<ForensicReadRequest> asked;
};

TEST_F(ElevatedRoad, TakesThePageFromTheWorkersFirstAnswer) {
  WirePage worker_page;
  RecordWire rec;
  rec.record_id = "prefetch-1";
  rec.artifact_id = "admin-only";
  rec.record_kind = "prefetch";
  rec.primary = "NOTEPAD.EXE";
  rec.fields.push_back({"runs", std::int64_t{3}, Redaction::public_value});
  // The same record twice, so that the two copies can be checked for shared text after they were
  // parsed.
  worker_page.records = {rec, rec};
  worker_page.stats = {9, 2, 1, true, 12, {"w"}};
  worker_page.next_cursor = "c";
  const std::string text = *write_forensic_page_json(worker_page);

  ForensicReadRequest request = read_request("admin-only", 50);
  request.cursor = "from-page";
  // The second answer is a failure, and it changes nothing: neither its text nor its false flag
  // reaches the result.
  Result<Wire> page = read(request, worker({{{true, text}, {false, "dropped"}}}));
  ASSERT_TRUE(page.ok()) << page.error();
  ASSERT_EQ(asked.size(), 1u);
  // The cursor goes along as well, although a collector run in this process does not get to see
  // it.
  EXPECT_EQ(asked[0], request);  // the whole request, unchanged
  ASSERT_EQ(page->records.size(), 2u);
  EXPECT_EQ(page->records[0].artifact_id, "admin-only");
  // Texts that repeat in every record are stored once.
  EXPECT_EQ(page->records[0].artifact_id.data(), page->records[1].artifact_id.data());
  EXPECT_EQ(page->records[0].record_kind.data(), page->records[1].record_kind.data());
  // The statistics are the worker's own, down to its duration of 12; they are not counted or timed
  // again on this side.
  EXPECT_EQ(page->stats, worker_page.stats);
  EXPECT_EQ(page->next_cursor, "c");
  EXPECT_EQ(*write_forensic_page_json(*page), text);
  ASSERT_EQ(root_.audit_lines().size(), 1u);
  EXPECT_EQ(
      without_duration(root_.audit_lines()[0]),
      std::string(R"({"ts":")") + kTs +
          R"(","eventType":"forensic_read","artifactId":"admin-only","recordCount":2,"ok":true})");
}

// The prefix tells where it went wrong: none when the worker could not be started, "elevated read
// failed" when its read failed, and "parse worker json" when its answer could not be used. In the
// last case the column is that of the answer, whose 14 characters end without stats.
TEST_F(ElevatedRoad, EachWayTheWorkerFailsIsItsOwnText) {
  struct Case {
    const char* rule;
    Result<std::vector<ElevatedAnswer>> answers;
    const char* error;
  } cases[] = {
      {"the prompt declined", make_error("Elevation cancelled (UAC declined)"),
       "Elevation cancelled (UAC declined)"},
      {"no result", std::vector<ElevatedAnswer>{}, "elevated worker returned no results"},
      {"the worker's read failed", std::vector<ElevatedAnswer>{{false, "io: denied"}},
       "elevated read failed: io: denied"},
      {"a damaged answer", std::vector<ElevatedAnswer>{{true, R"({"records":[)"}},
       "parse worker json: EOF while parsing a list at line 1 column 12"},
      {"an answer that is no page", std::vector<ElevatedAnswer>{{true, R"({"records":[]})"}},
       "parse worker json: missing field `stats` at line 1 column 14"},
  };
  std::size_t lines = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    // The request is valid each time, so the failures come from the worker's side alone. Each
    // still leaves its line in the log of the asking process.
    Result<Wire> page = read(read_request("admin-only"), worker(c.answers));
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error(), c.error);
    const auto audit = root_.audit_lines();
    ASSERT_EQ(audit.size(), ++lines);
    EXPECT_EQ(
        without_duration(audit.back()),
        std::string(R"({"ts":")") + kTs +
            R"(","eventType":"forensic_read","artifactId":"admin-only","recordCount":0,"ok":false,"error":)" +
            wire::quote(c.error) + "}");
  }
}

TEST_F(ElevatedRoad, AnElevatedProcessCollectsAnAdminOnlyCollectorItself) {
  (void)registry_.register_collector(stub_collector("admin-here", emitting("admin-here", 2), true));
  // No worker is given, so the read can succeed only by collecting here: the elevated flag, not
  // the collector's mark alone, decides the road.
  Result<Wire> page = read(read_request("admin-here"), nullptr, true);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->records.size(), 2u);
}

// The worker's handler, run in place of the worker process: the read takes the same
// code on both sides and leaves two audit lines when both run as one user.
TEST_F(ElevatedRoad, WithTheWorkersOwnHandlerAReadLeavesTwoAuditLines) {
  // The process-wide registry outlives the test, so the collector goes in through a static and is
  // registered once even when the test is repeated in the same process.
  static const bool registered = [] {
    (void)artifact_registry().register_collector(
        stub_collector("worker-admin", emitting("worker-admin", 2), true));
    return true;
  }();
  (void)registered;
  (void)registry_.register_collector(stub_collector(
      "worker-admin",
      [](const CollectContext&, RecordSink&) -> ForensicResult<ReadStats> {
        // The same id is registered on the client's side with a collector that fails the test. The
        // records can therefore only have come from the handler and its registry.
        ADD_FAILURE() << "collected by the client";
        return ReadStats{};
      },
      true));
  // The handler gets the very context that the client reads with, which is why both lines land in
  // one log.
  platform::Context& ctx = root_.ctx();
  Result<Wire> page = read(read_request("worker-admin"), [&ctx](const ForensicReadRequest& r) {
    return Result<std::vector<ElevatedAnswer>>(
        std::vector<ElevatedAnswer>{run_read_forensic_task(ctx, r)});
  });
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->records.size(), 2u);
  EXPECT_EQ(page->records[1].record_id, "r1");
  const auto audit = root_.audit_lines();
  ASSERT_EQ(audit.size(), 2u);
  // The two lines are equal apart from the duration, so nothing in the log tells the worker's line
  // from the client's.
  for (const std::string& line : audit) {
    EXPECT_EQ(
        without_duration(line),
        std::string(R"({"ts":")") + kTs +
            R"(","eventType":"forensic_read","artifactId":"worker-admin","recordCount":2,"ok":true})");
  }
}

TEST(ReadForensicTask, AnswersTheWorkersTexts) {
  ForensicRoot root;
  // Also in the process-wide registry, because run_read_forensic_task is given only a context and
  // a request, and no registry.
  static const bool registered = [] {
    (void)artifact_registry().register_collector(stub_collector(
        "worker-bad-path",
        [](const CollectContext&, RecordSink& sink) -> ForensicResult<ReadStats> {
          ArtifactRecord r = stub_record("worker-bad-path", 0);
          r.fields.push_back({"target", PathValue::from_utf16(u"C:\\\xD800"), Redaction::path});
          (void)sink.emit(std::move(r));
          return ReadStats{};
        }));
    return true;
  }();
  (void)registered;
  // Each step has its own prefix, or none: validation and writing add one, while an error of the
  // read itself passes through as it is.
  struct Case {
    const char* rule;
    ForensicReadRequest request;
    const char* message;
  } cases[] = {
      {"validated first", read_request(""), "invalid forensic request: artifact_id is empty"},
      {"the read's error", read_request("no-such-thing"), "unknown artifact_id: no-such-thing"},
      {"a page that cannot be written", read_request("worker-bad-path"),
       "serialize forensic response: path contains invalid UTF-8 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    ElevatedAnswer answer = run_read_forensic_task(root.ctx(), c.request);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.message, c.message);
  }
  // The refused request reads nothing; the other two leave their lines, the page that
  // could not be written as the failure it is.
  const auto audit = root.audit_lines();
  ASSERT_EQ(audit.size(), 2u);
  // Three requests but two lines, so index 1 is the third case. The logged error includes the
  // prefix, exactly as the answer carries it.
  EXPECT_EQ(without_duration(audit[1]),
            std::string(R"({"ts":")") + kTs +
                R"(","eventType":"forensic_read","artifactId":"worker-bad-path","recordCount":0,)"
                R"("ok":false,"error":"serialize forensic response: path contains invalid UTF-8 )"
                R"(characters"})");
}

// ---- the audit log -----------------------------------------------------------------

class UnwritableFileSystem final : public testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // Creating the folder and appending are both refused, so the audit fails whichever it tries
  // first. Other calls still go to the wrapped file system.
  Status create_directories(const std::string&) const override {
    return make_error("Access is denied. (os error 5)");
  }
  Status append_file(const std::string&, std::string_view) const override {
    return make_error("Access is denied. (os error 5)");
  }
};

TEST_F(PageRead, AReadWhoseDataFolderCannotBeWrittenStillAnswersItsPage) {
  // The wrapper takes ownership of the old file system before it is assigned to the same pointer,
  // so the old one stays alive inside it.
  root_.ctx().fs = std::make_unique<UnwritableFileSystem>(std::move(root_.ctx().fs));
  (void)registry_.register_collector(stub_collector("any", emitting("any", 1)));
  Result<Wire> page = read(read_request("any"));
  // The lost audit line is not reported in the result: a caller cannot learn from a good page that
  // its read was logged.
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->records.size(), 1u);
}

// The fraction has 0, 3, 6 or 9 digits, whichever is the shortest that loses nothing: 120'000'000
// ns gives .120, 1'000 ns gives .000001 and 7 ns needs all nine.
TEST(ForensicAudit, WritesTheFewestFractionDigitsAndNoErrorKeyOnSuccess) {
  struct Case {
    long long nanos;
    const char* ts;
  } cases[] = {
      {0, "2024-03-05T07:08:09+00:00"},
      {120'000'000, "2024-03-05T07:08:09.120+00:00"},
      {1'000, "2024-03-05T07:08:09.000001+00:00"},
      {7, "2024-03-05T07:08:09.000000007+00:00"},
  };
  for (const auto& c : cases) {
    // A new root for each case, so its log holds just the one line.
    ForensicRoot root;
    // The duration is passed in here, not measured, so the complete line can be compared, with
    // durationMs in its place between the count and ok.
    append_forensic_audit(root.ctx(), "usb-history", testing::sample_instant(c.nanos), 4, 17, true,
                          std::nullopt);
    ASSERT_EQ(root.audit_lines().size(), 1u);
    EXPECT_EQ(
        root.audit_lines()[0],
        std::string(R"({"ts":")") + c.ts +
            R"(","eventType":"forensic_read","artifactId":"usb-history","recordCount":4,"durationMs":17,"ok":true})");
  }
}

}  // namespace
}  // namespace corvantix::forensics
