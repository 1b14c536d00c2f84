// The executed programs: which Prefetch names give records and which a warning, the
// records of a stand-in Prefetch folder with their listing times, the record limit and
// its one-more-entry rule, and the refusal without administrator rights.
#include "forensics/prefetch_collector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/fake_ports.h"
#include "forensics/page_sink.h"
#include "forensics/record_view.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

using ::testing::ElementsAre;
using testing::field_text;
using ::testing::UnorderedElementsAre;

// Runs the executed-programs collector over a temporary Windows folder and checks the records in
// the sink and the returned stats. A file has three possible outcomes: a name that is no Prefetch
// name is passed over silently, one that is but does not parse gives a warning, and one that
// parses gives a record. The fixture points SystemRoot at the temporary root, put() fills the
// folder and collect() then runs with the limit and elevation a test chooses. The last test swaps
// the environment and the file system before it collects.
TEST(PrefetchNames, ProgramDashEightHexDigitsDotPf) {
  const std::optional<PrefetchName> unparseable;
  // MY-TOOL.EXE-DEADBEEF.pf has to split at its last dash; the first would leave TOOL.EXE-DEADBEEF
  // as the hash. The hash comes back in upper case, 0a1b2c3d as 0A1B2C3D, while the program keeps
  // the case it was written in.
  struct Case {
    const char* name;
    std::optional<PrefetchName> parsed;
  } cases[] = {
      {"CHROME.EXE-1A2B3C4D.pf", PrefetchName{"CHROME.EXE", "1A2B3C4D"}},
      {"notepad.exe-0a1b2c3d.pf", PrefetchName{"notepad.exe", "0A1B2C3D"}},
      {"MY-TOOL.EXE-DEADBEEF.pf", PrefetchName{"MY-TOOL.EXE", "DEADBEEF"}},
      {"A.EXE-1234567.pf", unparseable},
      {"A.EXE-123456789.pf", unparseable},
      {"A.EXE-1234567G.pf", unparseable},
      {"-12345678.pf", unparseable},
      {"NODASH.pf", unparseable},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(is_prefetch_file_name(c.name)) << c.name;
    EXPECT_EQ(parse_prefetch_name(c.name), c.parsed) << c.name;
  }
  // The suffix is compared by case, needs something before it and must end the name; a byte that
  // is not UTF-8 also rules the name out.
  for (const char* other : {"FOO.PF", "Layout.ini", ".pf", "..", "a.pf.bak", "a\xFF.pf"}) {
    EXPECT_FALSE(is_prefetch_file_name(other)) << other;
  }
}

class PrefetchFolder : public ::testing::Test {
 protected:
  PrefetchFolder() {
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"SystemRoot", root_.path("Windows")}});
  }

  // Both times passed to set_times are the same, so their order cannot affect a test. `written`
  // counts seconds since 1970. The check is a non-fatal EXPECT because a fatal ASSERT cannot be
  // used in a function that returns a value.
  std::string put(const std::string& name, std::size_t size, std::int64_t written) {
    const std::string path = root_.write("Windows\\Prefetch\\" + name, std::string(size, 'p'));
    const platform::FileTime t{std::chrono::seconds(written)};
    EXPECT_TRUE(root_.ctx().fs->set_times(path, t, t).ok());
    return path;
  }

  // The defaults describe an elevated run with a limit far above the files put here, so a test
  // names only what it changes.
  ForensicResult<ReadStats> collect(PageSink& sink, std::uint64_t max = 10000,
                                    bool elevated = true) {
    CollectContext context;
    context.elevated = elevated;
    context.limits.max_records = max;
    return collect_executed_programs(root_.ctx(), context, sink);
  }

  testing::TempRoot root_;
};

TEST_F(PrefetchFolder, OneRecordPerWellFormedNameWithTheListingTimes) {
  const std::string chrome = put("CHROME.EXE-1A2B3C4D.pf", 1234, 1'700'000'000);
  put("notepad.exe-0a1b2c3d.pf", 10, 1'690'000'000);
  put("A.EXE-1234567.pf", 1, 1);
  put("B.EXE-12345678G.pf", 1, 1);
  // This file and Layout.ini must leave no trace: the exact warning list below would fail if
  // either were reported.
  put("FOO.PF", 1, 1);
  put("Layout.ini", 1, 1);
  PageSink sink(10000);
  ForensicResult<ReadStats> stats = collect(sink);
  ASSERT_TRUE(stats.ok());
  // The id carries the upper-cased hash, not the spelling in the file name. The order is left open
  // because it follows the folder listing.
  EXPECT_THAT(
      testing::record_ids(sink.records()),
      UnorderedElementsAre("prefetch:CHROME.EXE-1A2B3C4D", "prefetch:notepad.exe-0A1B2C3D"));
  EXPECT_THAT(stats->warnings,
              UnorderedElementsAre("unparseable prefetch name: A.EXE-1234567.pf",
                                   "unparseable prefetch name: B.EXE-12345678G.pf"));
  // The folder is the one source, however many files it holds.
  EXPECT_EQ(stats->scanned_sources, 1u);
  EXPECT_FALSE(stats->truncated);

  const auto found =
      std::find_if(sink.records().begin(), sink.records().end(),
                   [](const ArtifactRecord& r) { return r.primary == "CHROME.EXE"; });
  ASSERT_NE(found, sink.records().end());
  const ArtifactRecord& r = *found;
  auto listed = root_.ctx().fs->lstat(chrome);
  ASSERT_TRUE(listed.ok());
  // The creation time is read back from the file, since the test has no fixed value to expect for
  // it.
  const std::string created = format_forensic_time(UtcTime::from_system(listed->created));
  EXPECT_EQ(r.artifact_id, "executed-programs");
  EXPECT_EQ(r.record_kind, "prefetch-entry");
  EXPECT_EQ(r.secondary, "1A2B3C4D");
  EXPECT_FALSE(r.parent_id.has_value());
  // 1'700'000'000 seconds, the time given to put(), is this instant.
  EXPECT_EQ(format_forensic_time(*r.timeline_ts), "2023-11-14T22:13:20Z");
  EXPECT_EQ(r.timeline_ts_kind, TimelineKind::last_run);
  EXPECT_THAT(testing::field_keys(r),
              ElementsAre("executable", "path_hash", "prefetch_path", "size_bytes",
                          "last_run_approx", "first_observed"));
  EXPECT_EQ(field_text(r, "prefetch_path"), chrome);
  EXPECT_EQ(field_text(r, "size_bytes"), "1234");
  EXPECT_EQ(field_text(r, "last_run_approx"), "2023-11-14T22:13:20Z");
  EXPECT_EQ(field_text(r, "first_observed"), created);
  EXPECT_EQ(format_forensic_time(r.timestamps.at("first_observed")), created);
  // The timestamp is keyed last_run, while the field with the same time is keyed last_run_approx.
  EXPECT_EQ(format_forensic_time(r.timestamps.at("last_run")), "2023-11-14T22:13:20Z");
}

TEST_F(PrefetchFolder, TheLimitTruncatesOnlyWhenAnotherEntryFollows) {
  // Seven zeros and one digit make the eight the parser wants; an index of 10 or more would make
  // nine and turn the file into a warning.
  for (int i = 0; i < 5; ++i)
    put("P" + std::to_string(i) + ".EXE-0000000" + std::to_string(i) + ".pf", 1, 1);
  PageSink sink(10000);
  ForensicResult<ReadStats> five = collect(sink, 2);
  ASSERT_TRUE(five.ok());
  EXPECT_EQ(sink.records().size(), 2u);
  EXPECT_TRUE(five->truncated);

  // The five earlier files must go first, or the second run would also find more than two entries.
  // Its own sink keeps the first run's records out of the count.
  ASSERT_TRUE(root_.ctx().fs->remove_all(root_.path("Windows\\Prefetch")).ok());
  put("P0.EXE-00000000.pf", 1, 1);
  put("P1.EXE-00000001.pf", 1, 1);
  PageSink exact(10000);
  ForensicResult<ReadStats> two = collect(exact, 2);
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(exact.records().size(), 2u);
  EXPECT_FALSE(two->truncated);
}

TEST_F(PrefetchFolder, AnOrdinaryProcessIsRefused) {
  // A well-formed file is present, so the empty sink below shows that the refusal stopped the
  // read, not that there was nothing to find.
  put("CHROME.EXE-1A2B3C4D.pf", 1, 1);
  PageSink sink(10000);
  ForensicResult<ReadStats> refused = collect(sink, 10000, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display(), "admin elevation required for artifact executed-programs");
  EXPECT_TRUE(sink.records().empty());
}

// Lists nothing and records which folder was asked for.
class RefusingListing final : public testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  Result<std::vector<platform::DirEntry>> list_dir(const std::string& p) const override {
    asked.push_back(p);
    return make_error("Access is denied. (os error 5)");
  }
  // Mutable because list_dir is const and still has to note the path.
  mutable std::vector<std::string> asked;
};

TEST_F(PrefetchFolder, WithoutSystemRootTheWindowsFolderIsListed) {
  root_.ctx().env =
      std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{});
  auto refusing = std::make_unique<RefusingListing>(std::move(root_.ctx().fs));
  // The reference is taken before the pointer is moved into the context. The move hands over
  // ownership without relocating the object, so `listing` stays valid while the context holds it.
  RefusingListing& listing = *refusing;
  root_.ctx().fs = std::move(refusing);
  PageSink sink(10000);
  ForensicResult<ReadStats> stats = collect(sink);
  // A folder that cannot be listed is a warning on a successful result, and it still counts as a
  // scanned source.
  ASSERT_TRUE(stats.ok());
  EXPECT_THAT(listing.asked, ElementsAre("C:\\Windows\\Prefetch"));
  EXPECT_THAT(
      stats->warnings,
      ElementsAre("read prefetch dir C:\\Windows\\Prefetch: Access is denied. (os error 5)"));
  EXPECT_EQ(stats->scanned_sources, 1u);
}

}  // namespace
}  // namespace corvantix::forensics
