// The browser history collector against Debian's sqlite3 command-line tool (installed by
// scripts/install-deps.sh): on the same Chromium and Firefox databases (Firefox in WAL
// mode with its writer still open, so the rows live in the -wal file) both must count the
// same URLs, visits, saved logins and dated visits. Skipped, with the reason, where
// sqlite3 is missing.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/text.h"
#include "forensics/browser_collector.h"
#include "forensics/page_sink.h"
#include "forensics/record_view.h"
#include "forensics/sqlite_fixture.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

// Builds browser databases under a temporary root, runs the collector over them once, and asks the
// command-line tool at this path for the same numbers with plain SQL. Rows with odd times, titles
// and links are mixed in, so that the different counts come out unequal and a mix-up between them
// would show. The collector sees the root's Windows-style paths, whereas the tool needs the
// matching host paths. Figures are compared as text, since the tool prints text.
constexpr const char* kSqliteTool = "/usr/bin/sqlite3";

// One number the tool prints for `query` on the database at `host_file`.
std::string tool_count(const std::string& host_file, const std::string& query) {
  // Read-only, as the collector opens its copies; the paths are the test's own.
  const std::string command =
      std::string(kSqliteTool) + " -readonly '" + host_file + "' '" + query + "' 2>&1";
  // The shell runs the command, so the single quotes keep paths with spaces whole, and neither
  // path nor query may contain one. Error output is merged in and therefore shows up in a failed
  // comparison.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string text;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  ::pclose(pipe);
  // The tool ends its output with a newline; untrimmed, "40\n" would never equal "40".
  return std::string(trim_ascii(text));
}

struct HistoryCrossCheckRun {
  std::vector<ArtifactRecord> records;
  std::vector<std::string> warnings;
};

// The context points at the root's ports, so the root must outlive the call. If collecting fails,
// the warnings stay empty, and the tests for a null profile record are what stop the run.
HistoryCrossCheckRun collect_history(testing::TempRoot& root) {
  CollectContext context;
  // The test data gives 31 + 45 visit records, well below this limit, so nothing is cut off before
  // counting.
  context.limits.max_records = 1000;
  context.ports = &root.ctx();
  PageSink sink(1000);
  HistoryCrossCheckRun run;
  auto stats = make_browser_collector()->collect(context, sink);
  if (stats) run.warnings = stats->warnings;
  run.records = sink.take_records();
  return run;
}

// The visit records below the profile record `profile_id`.
std::size_t visits_of(const HistoryCrossCheckRun& run, const std::string& profile_id) {
  std::size_t n = 0;
  for (const ArtifactRecord& r : run.records) n += r.parent_id == profile_id ? 1 : 0;
  return n;
}

// The pointer leads into the run's own vector and holds only while that run is alive and
// unchanged.
const ArtifactRecord* record_with_id(const HistoryCrossCheckRun& run, const std::string& id) {
  for (const ArtifactRecord& r : run.records) {
    if (r.record_id == id) return &r;
  }
  return nullptr;
}

TEST(BrowserHistoryCrossCheck, CountsAgreeWithTheSqliteTool) {
  // Comes before any setup, so a machine without the tool does no work.
  if (::access(kSqliteTool, X_OK) != 0) GTEST_SKIP() << kSqliteTool << " is not installed";
  testing::TempRoot root;
  root.ctx().env = std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{
      {"LOCALAPPDATA", root.path("Local")}, {"APPDATA", root.path("Roaming")}});
  (void)root.ctx().fs->create_directories(root.path("Temp"));
  // The collector reads copies of the databases, and this fixed folder keeps temporary files
  // inside the root.
  root.ctx().folders =
      std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
          {platform::KnownFolder::Temp, root.path("Temp")}});
  const platform::FileSystem& fs = *root.ctx().fs;

  // Chromium: NULL, empty and missing titles, zero and negative times, visits of one URL.
  const std::string chrome = root.path("Local\\Google\\Chrome\\User Data\\Default");
  ASSERT_TRUE(fs.create_directories(chrome).ok());
  std::string rows =
      testing::kChromiumHistorySchema + "INSERT INTO urls(url,title,last_visit_time) VALUES";
  for (int i = 0; i < 40; ++i) {
    // Six rows (0, 7, 14, 21, 28, 35) get zero and three (11, 22, 33) a negative time, which
    // leaves 31 of 40 with a real date. Row 0 fits both tests and takes the first.
    const std::string when = i % 7 == 0    ? "0"
                             : i % 11 == 0 ? "-3"
                                           : std::to_string(13350000000000000 + i);
    const std::string title = i % 5 == 0   ? "NULL"
                              : i % 3 == 0 ? "''"
                                           : "'Page " + std::to_string(i) + "'";
    rows += std::string(i ? "," : "") + "('https://" + std::to_string(i) + ".example/'," + title +
            "," + when + ")";
  }
  // Five visits to three URLs, a number unlike the 40 URLs and the 31 dated ones.
  rows += ";INSERT INTO visits(url,visit_time) VALUES(1,1),(1,2),(2,3),(9,4),(9,5);";
  ASSERT_TRUE(testing::make_sqlite(fs, chrome + "\\History", rows));
  // The login with a NULL password still counts, so three are expected.
  ASSERT_TRUE(testing::make_sqlite(
      fs, chrome + "\\Login Data",
      "CREATE TABLE logins(origin_url TEXT, password_value BLOB);"
      "INSERT INTO logins VALUES('https://a.example/', x'00'),('https://b.example/', x'01'),"
      "('https://c.example/', NULL);"));

  // Firefox in WAL mode, the writer kept open: the rows are in the -wal file only.
  const std::string firefox = root.path("Roaming\\Mozilla\\Firefox\\Profiles\\x1y2.default");
  ASSERT_TRUE(fs.create_directories(firefox).ok());
  // WAL mode is set before any table exists, and turning automatic checkpoints off keeps SQLite
  // from moving rows into the main file.
  std::string places = "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;" +
                       testing::kFirefoxPlacesSchema + "INSERT INTO moz_places VALUES";
  for (int i = 1; i <= 25; ++i) {
    places += std::string(i > 1 ? "," : "") + "(" + std::to_string(i) + ",'https://f" +
              std::to_string(i) + ".example/'," + (i % 4 ? "'F'" : "NULL") + ")";
  }
  places += ";INSERT INTO moz_historyvisits(place_id,visit_date) VALUES";
  for (int i = 1; i <= 60; ++i) {
    // Every ninth visit has no date, six in all.
    const std::string when = i % 9 == 0 ? "0" : std::to_string(1704164645678901 + i);
    // Place ids run from 1 to 30 but only 25 places exist: visit 25 points at the missing 26,
    // while visit 30 wraps round to 1. Ten visits have no place, and one of those, visit 27, has
    // no date either.
    places += std::string(i > 1 ? "," : "") + "(" + std::to_string(1 + i % 30) + "," + when + ")";
  }
  places += ";";
  // Kept in a variable up to the end of the test: closing the last connection would checkpoint the
  // rows and remove the -wal file.
  testing::SqliteHandle writer = testing::make_sqlite(fs, firefox + "\\places.sqlite", places);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(fs.exists(firefox + "\\places.sqlite-wal"));

  const HistoryCrossCheckRun run = collect_history(root);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(run.warnings.empty()) << run.warnings.front();

  const std::string history = testing::host_path(root, chrome + "\\History").string();
  const std::string logins = testing::host_path(root, chrome + "\\Login Data").string();
  const ArtifactRecord* chromium = record_with_id(run, "browser-profile:Chrome:" + chrome);
  ASSERT_NE(chromium, nullptr);
  EXPECT_EQ(testing::field_text(*chromium, "url_count"),
            tool_count(history, "SELECT COUNT(*) FROM urls"));
  EXPECT_EQ(testing::field_text(*chromium, "visit_count"),
            tool_count(history, "SELECT COUNT(*) FROM visits"));
  EXPECT_EQ(testing::field_text(*chromium, "login_count"),
            tool_count(logins, "SELECT COUNT(*) FROM logins"));
  // For Chromium the visit records follow the URLs' last visit times, 31 here, and not the five
  // rows of the visits table.
  EXPECT_EQ(std::to_string(visits_of(run, chromium->record_id)),
            tool_count(history, "SELECT COUNT(*) FROM urls WHERE last_visit_time > 0"));

  const std::string places_file = testing::host_path(root, firefox + "\\places.sqlite").string();
  const ArtifactRecord* mozilla = record_with_id(run, "browser-profile:Firefox:" + firefox);
  ASSERT_NE(mozilla, nullptr);
  EXPECT_EQ(testing::field_text(*mozilla, "url_count"),
            tool_count(places_file, "SELECT COUNT(*) FROM moz_places"));
  EXPECT_EQ(testing::field_text(*mozilla, "visit_count"),
            tool_count(places_file, "SELECT COUNT(*) FROM moz_historyvisits"));
  // The join drops visits whose place is missing. Of 60, six are undated and ten have no place,
  // with one in both groups, so 45 remain.
  EXPECT_EQ(std::to_string(visits_of(run, mozilla->record_id)),
            tool_count(places_file,
                       "SELECT COUNT(*) FROM moz_historyvisits v JOIN moz_places p "
                       "ON v.place_id = p.id WHERE v.visit_date > 0"));
}

}  // namespace
}  // namespace corvantix::forensics
