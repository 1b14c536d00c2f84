// The activity timeline: with stub sub-collectors the share of the cap each one gets,
// how their warnings and failures reach the page, and the order and de-duplication of
// what they found; then once over the real collectors on a stand-in with shortcuts, a
// VLC file and autorun and USB keys, whose undated records never appear.
#include "forensics/timeline_collector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/fake_ports.h"
#include "forensics/autoruns_collector.h"
#include "forensics/media_collector.h"
#include "forensics/page_sink.h"
#include "forensics/rebased_registry.h"
#include "forensics/record_view.h"
#include "forensics/shell_link_builder.h"
#include "forensics/shell_link_collector.h"
#include "forensics/stub_collectors.h"
#include "forensics/usb_collector.h"

namespace corvantix::forensics {
namespace {

using ::testing::ElementsAre;
using testing::record_ids;
using testing::stub_collector;

// The result of from_parts is dereferenced unchecked, so pass only seconds it can represent; the
// tests stay with small counts since 1970.
UtcTime second(std::int64_t unix_seconds) { return *UtcTime::from_parts(unix_seconds, 0); }

// Makes a record whose time is set only when `at` has a value, so std::nullopt gives an undated
// one. The id must outlive the record, which holds here because the callers pass literals or
// entries of kSubIds.
ArtifactRecord dated(std::string_view id, std::string record_id, std::optional<std::int64_t> at) {
  ArtifactRecord r;
  r.record_id = std::move(record_id);
  r.artifact_id = id;
  r.record_kind = "item";
  // Reads the member and not the parameter, which was moved from above and no longer holds the
  // text.
  r.primary = r.record_id;
  if (at) r.timeline_ts = second(*at);
  return r;
}

// Emits the given records until the sink refuses one; the statistics say truncated then.
testing::StubCollector::Collect offering(std::vector<ArtifactRecord> records,
                                         std::vector<std::string> warnings = {}) {
  // The lists are captured by copy because the collector runs long after the call to offering has
  // returned. Records go to the sink as const references, so the same stub could run twice and
  // offer the same list.
  return [records, warnings](const CollectContext&, RecordSink& sink) -> ForensicResult<ReadStats> {
    ReadStats stats;
    stats.warnings = warnings;
    for (const ArtifactRecord& r : records) {
      // A true answer from emit means that the sink refused the record. The other counters keep
      // their defaults, so the totals that the tests expect must come from the timeline itself.
      if (sink.emit(r)) {
        stats.truncated = true;
        break;
      }
    }
    return stats;
  };
}

// The order matters: the lists built from it run in this order, and the page-of-two test numbers
// its records by it, from r1 for the first id to r4 for the last.
constexpr std::string_view kSubIds[] = {"lnk-decoder", "autoruns-inventory", "usb-history",
                                        "media-players"};

// Sets the limit in the context only; the sink has a cap of its own, so the callers build it with
// the same number. No ports are set, which is enough for stubs that read nothing from the context
// but the limit.
ForensicResult<ReadStats> run_timeline(const CollectorList& subs, RecordSink& sink,
                                       std::uint64_t max = 5000, bool include_undated = false) {
  CollectContext context;
  context.limits.max_records = max;
  context.query.include_undated = include_undated;
  return collect_activity_timeline(subs, context, sink);
}

// The share is the cap divided by four, rounded down, but at least one: 7 and 3 both give 1, 8 and
// 9 both give 2, and 5000 gives 1250.
TEST(ActivityTimeline, EachSubCollectorGetsAQuarterOfTheCap) {
  struct Case {
    std::uint64_t max, share;
  } cases[] = {{1, 1}, {3, 1}, {7, 1}, {8, 2}, {9, 2}, {5000, 1250}};
  for (const Case& c : cases) {
    EXPECT_EQ(timeline_share(c.max), c.share) << c.max;
    // Declared before the list of collectors, whose functions hold a reference to it, so it is
    // destroyed after them.
    std::vector<std::uint64_t> seen;
    CollectorList subs;
    for (std::string_view id : kSubIds) {
      subs.push_back(stub_collector(
          std::string(id),
          [&seen](const CollectContext& context, RecordSink&) -> ForensicResult<ReadStats> {
            seen.push_back(context.limits.max_records);
            return ReadStats{};
          }));
    }
    PageSink sink(c.max);
    ASSERT_TRUE(run_timeline(subs, sink, c.max).ok());
    // Four equal entries show that the four ran once each, and that what an earlier one leaves
    // unused is not passed on: these stubs emit nothing, yet the share stays the same.
    EXPECT_THAT(seen, ElementsAre(c.share, c.share, c.share, c.share)) << c.max;
  }
}

TEST(ActivityTimeline, ASubCollectorAtItsShareMarksThePageTruncated) {
  // 1300 records against a share of 5000 / 4 = 1250, so the last 50 find no room although the page
  // itself could hold them all.
  std::vector<ArtifactRecord> many;
  for (int i = 0; i < 1300; ++i)
    many.push_back(dated("lnk-decoder", "lnk:" + std::to_string(i), i));
  CollectorList subs = {stub_collector("lnk-decoder", offering(many))};
  PageSink sink(5000);
  ForensicResult<ReadStats> stats = run_timeline(subs, sink);
  ASSERT_TRUE(stats.ok());
  // This warning starts with the bare id, while warnings passed on from a sub-collector carry the
  // id in square brackets.
  EXPECT_THAT(stats->warnings, ElementsAre("lnk-decoder truncated at 1250 records"));
  EXPECT_TRUE(stats->truncated);
  EXPECT_EQ(sink.records().size(), 1250u);
  // The share is applied before sorting. Records come in with times 0, 1, 2 and so on, so 1249 is
  // the newest one kept, and the newer 1250 to 1299 are lost.
  EXPECT_EQ(sink.records().front().record_id, "lnk:1249") << "newest first";
}

TEST(ActivityTimeline, WarningsAndFailuresOfSubCollectorsBecomePrefixedWarnings) {
  CollectorList subs = {
      stub_collector("lnk-decoder", offering({dated("lnk-decoder", "lnk:a", 10)},
                                             {"Recent folder does not exist: C:\\R"})),
      stub_collector("autoruns-inventory", offering({})),
      stub_collector("usb-history",
                     [](const CollectContext&, RecordSink& sink) -> ForensicResult<ReadStats> {
                       (void)sink.emit(dated("usb-history", "usb:lost", 99));
                       // Fails after a record was already emitted. Its time of 99 would put it
                       // first on the page, so its absence below shows that a failed sub-collector
                       // loses its records as well.
                       return ForensicError::io("Access is denied. (os error 5)");
                     }),
      stub_collector("media-players", offering({dated("media-players", "VLC::b", 20)})),
  };
  PageSink sink(5000);
  ForensicResult<ReadStats> stats = run_timeline(subs, sink);
  ASSERT_TRUE(stats.ok());
  EXPECT_THAT(stats->warnings, ElementsAre("[lnk-decoder] Recent folder does not exist: C:\\R",
                                           "[usb-history] io: Access is denied. (os error 5)"));
  EXPECT_THAT(record_ids(sink.records()), ElementsAre("VLC::b", "lnk:a"));
  // The count is one per sub-collector run, including the failed one and the one that found
  // nothing. The emitted count covers just the two records on the page, and the lost one is not
  // reported as skipped.
  EXPECT_EQ(stats->scanned_sources, 4u);
  EXPECT_EQ(stats->emitted_records, 2u);
  EXPECT_EQ(stats->skipped_records, 0u);
  EXPECT_FALSE(stats->truncated);
}

TEST(ActivityTimeline, NewestFirstEqualTimesByIdRepeatsOnceUndatedNever) {
  // Record "b" comes from two sub-collectors with the same time and is expected once. The four
  // offers at time 50 therefore become a, b, c, sorted by id, whichever collector gave them.
  CollectorList subs = {
      stub_collector("lnk-decoder", offering({dated("lnk-decoder", "b", 50),
                                              dated("lnk-decoder", "undated", std::nullopt),
                                              dated("lnk-decoder", "old", 1)})),
      stub_collector("autoruns-inventory", offering({dated("autoruns-inventory", "a", 50),
                                                     dated("autoruns-inventory", "b", 50)})),
      stub_collector("media-players", offering({dated("media-players", "new", 90),
                                                dated("media-players", "c", 50)})),
  };
  PageSink sink(5000);
  // Undated records are asked for here, and the one offered above still stays out.
  ForensicResult<ReadStats> stats = run_timeline(subs, sink, 5000, /*include_undated=*/true);
  ASSERT_TRUE(stats.ok());
  EXPECT_THAT(record_ids(sink.records()), ElementsAre("new", "a", "b", "c", "old"));
  EXPECT_EQ(stats->scanned_sources, 3u);
}

TEST(ActivityTimeline, APageOfTwoKeepsTheNewestTwo) {
  // Each sub-collector gives one record, dated 1 to 4 in the order they run, so keeping the first
  // two offered would give r1 and r2 instead of the newest.
  CollectorList subs;
  int n = 0;
  for (std::string_view id : kSubIds) {
    ++n;
    subs.push_back(
        stub_collector(std::string(id), offering({dated(id, "r" + std::to_string(n), n)})));
  }
  PageSink sink(2);
  ForensicResult<ReadStats> stats = run_timeline(subs, sink, 2);
  ASSERT_TRUE(stats.ok());
  EXPECT_THAT(record_ids(sink.records()), ElementsAre("r4", "r3"));
  // The page is truncated by its own cap after the merge. No sub-collector was refused a record,
  // so there is no warning about a share.
  EXPECT_TRUE(stats->truncated);
  EXPECT_EQ(stats->emitted_records, 2u);
  EXPECT_TRUE(stats->warnings.empty());
}

// The real four over one stand-in: two shortcuts and two VLC entries interleave newest
// first; the autoruns and USB keys give records without a time, which stay out.
TEST(ActivityTimeline, MergesShortcutsAndMediaNewestFirst) {
  testing::TempRoot root;
  testing::TestRegistry registry(root);
  ASSERT_TRUE(registry.load_fixture("forensic_autoruns.reg").ok());
  ASSERT_TRUE(registry.load_fixture("forensic_usb.reg").ok());
  // APPDATA leads into the test root, which is how the shortcuts and the VLC file written below
  // Roaming are found.
  root.ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"APPDATA", root.path("Roaming")}});
  root.ctx().clock = std::make_unique<testing::FixedClock>(testing::sample_instant(0));
  for (auto [name, at] :
       {std::pair{"report.lnk", 1'500'000'000}, std::pair{"photo.lnk", 1'700'000'100}}) {
    // The time lies inside the link data, so the expected order does not depend on when the test
    // writes the file.
    root.write("Roaming\\Microsoft\\Windows\\Recent\\" + std::string(name),
               testing::build_shell_link({.write = testing::filetime_of(at), .name = name}));
  }
  const std::string clip = root.write("Videos\\clip.mkv", "x");
  const std::string song = root.write("Music\\song.mp3", "x");
  const auto& fs = *root.ctx().fs;
  // The VLC list holds paths without times, so the dates come from the media files. The order by
  // seconds is photo.lnk 1,700,000,100, song 1,700,000,000, clip 1,600,000,000, report.lnk
  // 1,500,000,000.
  const platform::FileTime clip_time{std::chrono::seconds(1'600'000'000)};
  const platform::FileTime song_time{std::chrono::seconds(1'700'000'000)};
  ASSERT_TRUE(fs.set_times(clip, clip_time, clip_time).ok());
  ASSERT_TRUE(fs.set_times(song, song_time, song_time).ok());
  // Turns a Windows path into the URL form of the VLC list; the record ids expected below have the
  // backslashes again, so the collector must convert them back.
  auto url = [](std::string path) {
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return "file:///" + path;
  };
  root.write("Roaming\\vlc\\vlc-qt-interface.ini",
             "[RecentsMRL]\nlist=" + url(clip) + ", " + url(song) + "\n");

  const auto hives = testing::rebased(registry);
  const std::shared_ptr<const ArtifactCollector> timeline =
      make_timeline_collector({make_shell_link_collector(), make_autoruns_collector(hives),
                               make_usb_collector(hives), make_media_collector(hives)});
  CollectContext context;
  context.ports = &root.ctx();
  context.elevated = true;
  context.query.include_undated = true;
  PageSink sink(5000);
  ForensicResult<ReadStats> stats = timeline->collect(context, sink);
  ASSERT_TRUE(stats.ok());
  const std::string recent = root.path("Roaming\\Microsoft\\Windows\\Recent");
  EXPECT_THAT(record_ids(sink.records()),
              ElementsAre("lnk:" + recent + "\\photo.lnk", "VLC::" + song, "VLC::" + clip,
                          "lnk:" + recent + "\\report.lnk"));
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(stats->warnings.empty()) << stats->warnings.front();
  EXPECT_EQ(stats->scanned_sources, 4u);
}

}  // namespace
}  // namespace corvantix::forensics
