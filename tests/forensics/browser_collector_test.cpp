// The browser history collector on stand-in profiles with SQLite databases the tests
// make: discovery, the profile and visit records, both epochs, the saved-login store,
// Firefox in WAL mode (with its side files, and held open for writing as a running
// browser holds it), broken databases, the per-profile limit and the copies left behind.
#include "forensics/browser_collector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "forensics/page_sink.h"
#include "forensics/record_view.h"
#include "forensics/sqlite_fixture.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// 2024-01-02T03:04:05.678901Z in microseconds since 1970 and since 1601.
constexpr std::int64_t kUnixMicros = 1704164645678901;
// The two epochs lie 11644473600 seconds apart, which is added in microseconds: 1704164645678901
// becomes 13348638245678901. Fixture rows use this value and expected ids use kUnixMicros, so the
// tests catch a conversion that is left out.
constexpr std::int64_t kChromiumMicros = kUnixMicros + 11644473600000000;

// Stands in for a user's machine below a temporary root. A test creates profile folders and
// databases in it, calls collect, then looks at the records and at what is left in the temporary
// folder. The collector reaches files, variables and folders through the ports of the same
// context, so it sees what the test has set up.
class BrowserRoot {
 public:
  BrowserRoot() {
    // Browser folders are found through these two variables: Chrome below LOCALAPPDATA and Firefox
    // below APPDATA. They match the folders that chrome() and firefox() create.
    root_.ctx().env =
        std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{
            {"LOCALAPPDATA", root_.path("Local")}, {"APPDATA", root_.path("Roaming")}});
    (void)root_.ctx().fs->create_directories(root_.path("Temp"));
    // The temporary folder is fixed so that leftovers() searches the same place where the
    // collector puts its copies.
    root_.ctx().folders =
        std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::Temp, root_.path("Temp")}});
  }
  testing::TempRoot& root() { return root_; }
  const platform::FileSystem& fs() { return *root_.ctx().fs; }

  // Creates the folder but no database, so a profile without History can be made as well.
  std::string chrome(const std::string& profile) {
    const std::string dir = root_.path("Local\\Google\\Chrome\\User Data\\" + profile);
    (void)fs().create_directories(dir);
    return dir;
  }
  std::string firefox(const std::string& profile) {
    const std::string dir = root_.path("Roaming\\Mozilla\\Firefox\\Profiles\\" + profile);
    (void)fs().create_directories(dir);
    return dir;
  }

  struct Run {
    ForensicResult<ReadStats> stats = ReadStats{};
    std::vector<ArtifactRecord> records;
  };
  // The same max serves as the limit in the context and as the cap of the sink.
  Run collect(std::uint64_t max = 1000) {
    CollectContext context;
    context.limits.max_records = max;
    context.ports = &root_.ctx();
    PageSink sink(max);
    Run run;
    run.stats = make_browser_collector()->collect(context, sink);
    run.records = sink.take_records();
    return run;
  }

  // Names of files the collector left in the temporary folder.
  std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    for (const auto& e : fs().list_dir(root_.path("Temp")).value_or({})) {
      // Other files may lie in the folder, so the prefix of the collector's copies selects what
      // counts.
      if (e.name.starts_with(kBrowserCopyPrefix)) out.push_back(e.name);
    }
    return out;
  }

 private:
  testing::TempRoot root_;
};

// Five pages and three visits, which give three visit records. The record times come from
// last_visit_time and not from the visits table, whose times are just 1, 2 and 3. The pages with
// the times 0 and -5 count towards url_count but give no record.
std::string chromium_history_rows() {
  const std::string t = std::to_string(kChromiumMicros);
  return testing::kChromiumHistorySchema +
         "INSERT INTO urls(url,title,last_visit_time) VALUES"
         "('https://a.example/','Page A'," +
         t +
         "),"
         "('https://b.example/',NULL," +
         std::to_string(kChromiumMicros - 1000000) +
         "),"
         "('https://c.example/',''," +
         std::to_string(kChromiumMicros - 2000000) +
         "),"
         "('https://zero.example/','zero',0),"
         "('https://neg.example/','neg',-5);"
         "INSERT INTO visits(url,visit_time) VALUES(1,1),(1,2),(2,3);";
}

TEST(BrowserForensics, ChromiumProfileAndItsVisitsNewestFirst) {
  BrowserRoot r;
  const std::string p3 = r.chrome("Profile 3");
  ASSERT_TRUE(testing::make_sqlite(r.fs(), p3 + "\\History", chromium_history_rows()));
  ASSERT_TRUE(testing::make_sqlite(
      r.fs(), p3 + "\\Login Data",
      "CREATE TABLE logins(origin_url TEXT, password_value BLOB);"
      "INSERT INTO logins VALUES('https://a.example/', x'00'),('https://b.example/', x'01');"));
  // A folder called "Profile" without a number is not taken as a profile, even with a valid
  // History in it. Together with Default, which has no History, this leaves one scanned source.
  ASSERT_TRUE(
      testing::make_sqlite(r.fs(), r.chrome("Profile") + "\\History", chromium_history_rows()));
  (void)r.chrome("Default");  // no History
  auto run = r.collect();
  ASSERT_TRUE(run.stats);
  EXPECT_THAT(run.stats->warnings, IsEmpty());
  EXPECT_EQ(run.stats->scanned_sources, 1u);
  // One profile record, then the three pages with a positive time, newest first.
  ASSERT_EQ(run.records.size(), 4u);

  const ArtifactRecord& profile = run.records[0];
  EXPECT_EQ(profile.record_id, "browser-profile:Chrome:" + p3);
  EXPECT_EQ(profile.primary, "Chrome - Profile 3");
  EXPECT_THAT(
      testing::field_keys(profile),
      ElementsAre("browser", "profile_dir", "url_count", "visit_count", "last_visit_url",
                  "login_data_present", "login_data_bytes", "login_count", "login_data_modified"));
  EXPECT_EQ(testing::field_text(profile, "url_count"), "5");
  EXPECT_EQ(testing::field_text(profile, "visit_count"), "3");
  EXPECT_EQ(testing::field_text(profile, "last_visit_url"), "https://a.example/");
  // The saved logins are counted, and the field list above has no place for their addresses or
  // passwords.
  EXPECT_EQ(testing::field_text(profile, "login_count"), "2");
  EXPECT_EQ(format_forensic_time(*profile.timeline_ts), "2024-01-02T03:04:05.678901Z");

  const ArtifactRecord& a = run.records[1];
  // The id joins the browser, the time in Unix microseconds and the first 8 hex digits of the
  // address hash.
  EXPECT_EQ(a.record_id, "browser-visit:Chrome:" + std::to_string(kUnixMicros) + ":" +
                             fnv1a_hex("https://a.example/").substr(0, 8));
  EXPECT_EQ(a.parent_id, profile.record_id);
  EXPECT_EQ(a.primary, "Page A");
  // A NULL title falls back to the address, but an empty title stays empty, as the third page
  // shows.
  EXPECT_EQ(run.records[2].primary, "https://b.example/") << "a NULL title";
  EXPECT_EQ(testing::field_text(run.records[2], "title"), testing::kAbsent);
  EXPECT_EQ(run.records[3].primary, "") << "an empty title";
  EXPECT_THAT(testing::field_keys(run.records[3]), ElementsAre("url", "browser", "title"));
  EXPECT_THAT(r.leftovers(), IsEmpty());
}

// The expected ids in the other tests are computed with fnv1a_hex itself and would follow a change
// in it. These fixed values would not: the empty text leaves the 64-bit starting value as it is.
TEST(BrowserForensics, Fnv1aIsTheStandardHash) {
  EXPECT_EQ(fnv1a_hex(""), "cbf29ce484222325");
  EXPECT_EQ(fnv1a_hex("a"), "af63dc4c8601ec8c");
}

TEST(BrowserForensics, LimitPerProfileAndTheSinkCap) {
  BrowserRoot r;
  ASSERT_TRUE(
      testing::make_sqlite(r.fs(), r.chrome("Default") + "\\History", chromium_history_rows()));
  ASSERT_TRUE(testing::make_sqlite(r.fs(), r.chrome("Guest Profile") + "\\History",
                                   chromium_history_rows()));
  // With a maximum of 1 the profile record uses up the whole allowance, and no visit follows.
  auto one = r.collect(1);
  ASSERT_TRUE(one.stats);
  EXPECT_EQ(one.records.size(), 1u);
  EXPECT_TRUE(one.stats->truncated);
  auto two = r.collect(2);
  ASSERT_TRUE(two.stats);
  EXPECT_THAT(testing::record_ids(two.records)[0],
              ::testing::StartsWith("browser-profile:Chrome:"));
  EXPECT_EQ(two.records[1].record_kind, "browser-visit");
  EXPECT_TRUE(two.stats->truncated);
  auto all = r.collect(10);
  ASSERT_TRUE(all.stats);
  // Two profiles with one profile record and three visits each make 8, which stays below 10, so
  // nothing is cut off.
  EXPECT_EQ(all.records.size(), 8u);
  EXPECT_FALSE(all.stats->truncated);
  EXPECT_THAT(r.leftovers(), IsEmpty());
}

TEST(BrowserForensics, BrokenDatabasesAreWarnings) {
  BrowserRoot r;
  (void)r.root().write("Local\\Google\\Chrome\\User Data\\Default\\History",
                       std::string(4096, '\x5a'));
  // A valid database without the expected tables, unlike Default, whose file is not SQLite at all.
  ASSERT_TRUE(
      testing::make_sqlite(r.fs(), r.chrome("Profile 1") + "\\History", "PRAGMA user_version=1;"));
  const std::string p2 = r.chrome("Profile 2");
  ASSERT_TRUE(testing::make_sqlite(r.fs(), p2 + "\\History", chromium_history_rows()));
  (void)r.root().write("Local\\Google\\Chrome\\User Data\\Profile 2\\Login Data", "not sqlite");
  auto run = r.collect();
  ASSERT_TRUE(run.stats);
  // The unreadable Login Data of Profile 2 adds no third warning. It shows by the absence of
  // login_count, while the presence, size and time of the file are still reported.
  ASSERT_EQ(run.stats->warnings.size(), 2u);
  EXPECT_THAT(run.stats->warnings[0], ::testing::StartsWith("[Chrome Default] chromium visits: "));
  EXPECT_THAT(run.stats->warnings[1],
              ::testing::StartsWith("[Chrome Profile 1] chromium visits: no such table: urls"));
  ASSERT_FALSE(run.records.empty());
  // A profile whose History cannot be read gives no profile record, so the first record belongs to
  // Profile 2. All three still count as scanned.
  EXPECT_EQ(run.records[0].primary, "Chrome - Profile 2");
  EXPECT_THAT(testing::field_keys(run.records[0]),
              ElementsAre("browser", "profile_dir", "url_count", "visit_count", "last_visit_url",
                          "login_data_present", "login_data_bytes", "login_data_modified"));
  EXPECT_EQ(run.stats->scanned_sources, 3u);
  EXPECT_THAT(r.leftovers(), IsEmpty());
}

// Firefox keeps places.sqlite in WAL mode; a running Firefox holds it open with its
// newest rows still in the -wal file.
TEST(BrowserForensics, FirefoxInWalModeWithAndWithoutSideFiles) {
  // Visit 2 has the time 0 and gives no record, though visit_count includes it. That leaves the
  // profile and the two visits to the first page, 5 microseconds apart.
  const std::string rows = testing::kFirefoxPlacesSchema +
                           "INSERT INTO moz_places VALUES(1,'https://f.example/','F'),"
                           "(2,'https://g.example/',NULL);"
                           "INSERT INTO moz_historyvisits VALUES(1,1," +
                           std::to_string(kUnixMicros) + "),(2,2,0),(3,1," +
                           std::to_string(kUnixMicros - 5) + ");";
  enum class Side { open_writer, closed };
  for (Side side : {Side::open_writer, Side::closed}) {
    BrowserRoot r;
    const std::string dir = r.firefox("abcd.default-release");
    // Switching off the automatic checkpoint keeps the new rows in the -wal file while the writer
    // is open, so a copy of the main file alone would miss them.
    testing::SqliteHandle writer =
        testing::make_sqlite(r.fs(), dir + "\\places.sqlite",
                             "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;" + rows);
    ASSERT_TRUE(writer);
    if (side == Side::open_writer) {
      ASSERT_TRUE(r.fs().exists(dir + "\\places.sqlite-wal"));
    } else {
      // Closing the last connection makes SQLite move the rows into the main file and remove the
      // side files, while the database itself stays in WAL mode.
      writer.reset();
    }
    auto run = r.collect();
    ASSERT_TRUE(run.stats);
    EXPECT_THAT(run.stats->warnings, IsEmpty());
    ASSERT_EQ(run.records.size(), 3u) << (side == Side::open_writer ? "writer open" : "closed");
    EXPECT_EQ(testing::field_text(run.records[0], "url_count"), "2");
    EXPECT_EQ(testing::field_text(run.records[0], "visit_count"), "3");
    EXPECT_EQ(run.records[0].primary, "Firefox - abcd.default-release");
    EXPECT_EQ(run.records[1].record_id, "browser-visit:Firefox:" + std::to_string(kUnixMicros) +
                                            ":" + fnv1a_hex("https://f.example/").substr(0, 8));
    const std::string& later = run.records[1].record_id;
    const std::string& earlier = run.records[2].record_id;
    EXPECT_NE(later, earlier);
    // Both visits are to one page, so the hash at the end is equal and the time alone keeps the
    // ids apart.
    EXPECT_EQ(later.substr(later.size() - 8), earlier.substr(earlier.size() - 8));
    EXPECT_THAT(r.leftovers(), IsEmpty());
  }
}

TEST(BrowserForensics, NoVariablesNoProfiles) {
  BrowserRoot r;
  ASSERT_TRUE(
      testing::make_sqlite(r.fs(), r.chrome("Default") + "\\History", chromium_history_rows()));
  // The Chrome profile is still on disk, but without LOCALAPPDATA it is not looked for. A missing
  // variable counts as a browser that is not there and gives no warning.
  r.root().ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"APPDATA", r.root().path("Roaming")}});
  auto run = r.collect();
  ASSERT_TRUE(run.stats);
  EXPECT_EQ(run.stats->scanned_sources, 0u);
  EXPECT_THAT(run.records, IsEmpty());
  EXPECT_THAT(run.stats->warnings, IsEmpty());
}

}  // namespace
}  // namespace corvantix::forensics
