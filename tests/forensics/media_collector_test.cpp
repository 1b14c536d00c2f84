// The media player history: VLC's settings file and the recent-file value names as
// tables, then one collection over files with set times, a VLC file and recent lists of
// a .reg text read through the registry port, with and without a time window.
#include "forensics/media_collector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/fake_ports.h"
#include "core/text.h"
#include "forensics/page_sink.h"
#include "forensics/rebased_registry.h"
#include "forensics/record_view.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

using ::testing::ElementsAre;
using testing::field_text;
using testing::kAbsent;

// Checks how remembered media files are read, first the VLC settings parser and the value-name
// rule on tables, then whole collections over a fixture. vlc_ini builds the settings text, while
// file_url and reg_escaped turn the same Windows paths into the spelling that file or a .reg text
// needs. SetUp writes two dated files, names a third that does not exist, and loads the registry
// lists; a test then collects into its own PageSink. Tests that change the VLC file or the
// environment do so after SetUp and before collect().
std::string vlc_ini(const std::string& list, const std::string& times,
                    const std::string& header = "[RecentsMRL]") {
  // The list under [General] and the times under [Other] are decoys: they lie outside the recent
  // section and must not reach the result.
  return "[General]\nlist=file:///C:/outside.mkv\n" + header + "\nlist=" + list +
         "\ntimes=" + times + "\n[Other]\ntimes=9\n";
}

TEST(VlcRecents, ReadsTheListAndMatchesTimesByPosition) {
  // Pieces m0 to m149. The cap keeps the first 100, so the last entry is m99.
  std::string many;
  for (int i = 0; i < 150; ++i)
    many += (i ? ", " : "") + std::string("file:///C:/m") + std::to_string(i);
  // Times pair with list positions, but the two sides drop different things. The http piece gives
  // no entry yet uses up its time, so a gets 1 and c gets 3. A time that is no number leaves no
  // gap: "100, x, +300" becomes 100 and 300, so b gets 300 and c has none. Entries without a time
  // hold nullopt, not zero.
  struct Case {
    const char* rule;
    std::string ini;
    std::vector<VlcRecent> want;
  } cases[] = {
      {"file:/// with percent escapes",
       vlc_ini("file:///C:/Videos/a%20b.mkv", "7"),
       {{"C:\\Videos\\a b.mkv", 7}}},
      {"file:// keeps what follows as it is",
       vlc_ini("file://server/share/x.mp3", ""),
       {{"server\\share\\x.mp3", std::nullopt}}},
      {"a % without two hex digits stays, + is no space",
       vlc_ini("file:///C:/100%%zz+%4", ""),
       {{"C:\\100%%zz+%4", std::nullopt}}},
      {"escaped bytes that are no UTF-8 become U+FFFD",
       vlc_ini("file:///C:/%FF.mp3", ""),
       {{"C:\\\xEF\xBF\xBD.mp3", std::nullopt}}},
      {"another scheme keeps its place among the times",
       vlc_ini("file:///C:/a, http://example.invalid/b, file:///C:/c", "1, 2, 3"),
       {{"C:\\a", 1}, {"C:\\c", 3}}},
      {"times that are no number are dropped, so later ones move up",
       vlc_ini("file:///C:/a, file:///C:/b, file:///C:/c", "100, x, +300"),
       {{"C:\\a", 100}, {"C:\\b", 300}, {"C:\\c", std::nullopt}}},
      {"empty pieces are dropped",
       vlc_ini("file:///C:/a, , file:///C:/b", "-5, , 6"),
       {{"C:\\a", -5}, {"C:\\b", 6}}},
      {"a lower-case section header", vlc_ini("file:///C:/a", "1", "[recentsmrl]"), {{"C:\\a", 1}}},
      {"List= with a capital is no list", "[RecentsMRL]\nList=file:///C:/a\n", {}},
      {"CR LF lines and blanks around the text",
       "  [RecentsMRL]  \r\n  list=file:///C:/a  \r\n",
       {{"C:\\a", std::nullopt}}},
      {"a later list replaces an earlier one",
       "[RecentsMRL]\nlist=file:///C:/a\nlist=file:///C:/b\n",
       {{"C:\\b", std::nullopt}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_vlc_recents(c.ini), c.want) << c.rule;

  const std::vector<VlcRecent> capped = parse_vlc_recents(vlc_ini(many, ""));
  ASSERT_EQ(capped.size(), 100u) << "150 pieces give 100 entries";
  EXPECT_EQ(capped.back().path, "C:\\m99");
}

// The whole name must be digits, or "file" in any case followed by digits. At least one digit is
// needed, and a letter after the digits refuses the name.
TEST(MediaRecentLists, TakesFileAndDigitsValueNames) {
  struct Case {
    const char* name;
    bool taken;
  } cases[] = {{"file3", true}, {"File12", true}, {"7", true}, {"File", false},
               {"MRU1", false}, {"3a", false},    {"", false}, {"File1a", false}};
  for (const Case& c : cases) EXPECT_EQ(is_media_mru_value_name(c.name), c.taken) << c.name;
}

// Translates backslashes and spaces, which is enough for the fixture's paths: "new one.mkv"
// becomes "new%20one.mkv". A path that itself held a percent sign and two hex digits would be
// decoded into something else on reading.
std::string file_url(const std::string& windows_path) {
  std::string url = "file:///";
  for (char c : windows_path) {
    if (c == '\\') {
      url += '/';
    } else if (c == ' ') {
      url += "%20";
    } else {
      url += c;
    }
  }
  return url;
}

// A .reg text writes a backslash inside a quoted string as two, so the temporary path must be
// doubled before it is pasted in.
std::string reg_escaped(const std::string& text) { return escape_by_doubling(text, '\\'); }

class MediaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"APPDATA", root_.path("Roaming")}});
    root_.ctx().clock = std::make_unique<testing::FixedClock>(testing::sample_instant(250'000'000));
    // The space in the name sends this path through percent escapes and back, so the record id
    // matches the path on disk only if the decoding is right.
    fresh_ = root_.write("Videos\\new one.mkv", "x");
    old_ = root_.write("Music\\old.mp3", "x");
    const auto& fs = *root_.ctx().fs;
    // The times are fixed so that the rows can name them: 1,700,000,000 is 2023-11-14T22:13:20Z
    // and 1,600,000,000 is 2020-09-13T12:26:40Z.
    ASSERT_TRUE(fs.set_times(fresh_, at(1'700'000'000), at(1'700'000'000)).ok());
    ASSERT_TRUE(fs.set_times(old_, at(1'600'000'000), at(1'600'000'000)).ok());
    // Two list entries but one time, so the second file has no playedMs.
    root_.write("Roaming\\vlc\\vlc-qt-interface.ini",
                vlc_ini(file_url(fresh_) + ", " + file_url(gone_), "5000"));
    const std::string key =
        "[HKEY_CURRENT_USER\\Software\\CorvantixTest\\Fixture\\HKCU\\Software\\";
    // Three of these values give records. "3a", "File" and "MRU1" have names the rule refuses, the
    // dword is not text, and the MPC-HC value "7" gives none although its name passes, because of
    // its bare "a.mp3".
    ASSERT_TRUE(registry_
                    .load("Windows Registry Editor Version 5.00\n\n" + key +
                          "MPC-HC\\MPC-HC\\Recent File List]\n"
                          "\"3a\"=\"C:\\\\x\\\\3a.mp3\"\n"
                          "\"7\"=\"a.mp3\"\n"
                          "\"File\"=\"C:\\\\x\\\\plain.mp3\"\n"
                          "\"File1\"=\"" +
                          reg_escaped(old_) +
                          "\"\n"
                          "\"file3\"=\"D:\\\\a.mp3\"\n"
                          "\"MRU1\"=\"C:\\\\x\\\\mru.mp3\"\n\n" +
                          key +
                          "DAUM\\PotPlayer64\\RecentFileList]\n"
                          "\"1\"=dword:00000001\n"
                          "\"7\"=\"C:a.mp3\"\n")
                    .ok());
  }

  static platform::FileTime at(std::int64_t unix_seconds) {
    return platform::FileTime(std::chrono::seconds(unix_seconds));
  }

  // The limits in the context stay at their defaults, so the cap a test sets is the one of its
  // PageSink.
  ReadStats collect(ArtifactQuery query, PageSink& sink) {
    CollectContext context;
    context.query = std::move(query);
    return collect_media_recent(root_.ctx(), *testing::rebased(registry_), context, sink);
  }

  // Must be declared before registry_, which is built from it.
  testing::TempRoot root_;
  testing::TestRegistry registry_{root_};
  std::string fresh_, old_;
  // Never written to disk, so it stands for a remembered file that has since gone.
  std::string gone_ = "C:\\Nowhere Here\\gone.mkv";
};

TEST_F(MediaFixture, EveryRememberedFileWithItsStateAndTime) {
  PageSink sink(1000);
  const ReadStats stats = collect({}, sink);
  struct Row {
    std::string id, primary, missing, played, observed, timeline;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  for (const ArtifactRecord& r : sink.records()) {
    // Reads the timeline time without a check, so this relies on a missing file having one too.
    rows.push_back({r.record_id, r.primary, field_text(r, "missing"), field_text(r, "playedMs"),
                    field_text(r, "observedAt"), format_forensic_time(*r.timeline_ts)});
  }
  // The fixture's fixed clock. A file that is missing has no time of its own, so its timeline
  // shows the time of the read, while observedAt stays absent.
  const std::string now = "2024-03-05T07:08:09.250Z";
  EXPECT_THAT(rows, ElementsAre(Row{"VLC::" + fresh_, "new one.mkv", "false", "5000",
                                    "2023-11-14T22:13:20Z", "2023-11-14T22:13:20Z"},
                                Row{"VLC::" + gone_, "gone.mkv", "true", kAbsent, kAbsent, now},
                                Row{"MPC-HC::" + old_, "old.mp3", "false", kAbsent,
                                    "2020-09-13T12:26:40Z", "2020-09-13T12:26:40Z"},
                                Row{"MPC-HC::D:\\a.mp3", "a.mp3", "true", kAbsent, kAbsent, now},
                                Row{"PotPlayer (64-bit)::C:a.mp3", "C:a.mp3", "true", kAbsent,
                                    kAbsent, now}));
  // The VLC file and five registry lists; without APPDATA the total is 5.
  EXPECT_EQ(stats.scanned_sources, 6u);
  // Values refused for their name or type are not counted as skipped; the window test below shows
  // what is.
  EXPECT_EQ(stats.skipped_records, 0u);
  EXPECT_TRUE(stats.warnings.empty());

  const ArtifactRecord& vlc = sink.records()[0];
  EXPECT_EQ(vlc.artifact_id, "media-players");
  EXPECT_EQ(vlc.record_kind, "media-recent");
  EXPECT_EQ(vlc.secondary, "VLC");
  EXPECT_EQ(vlc.timeline_ts_kind, TimelineKind::observed);
  EXPECT_EQ(vlc.timestamps.size(), 1u);
  EXPECT_THAT(testing::field_keys(vlc),
              ElementsAre("player", "path", "missing", "playedMs", "observedAt"));
  EXPECT_FALSE(sink.records()[1].timestamps.contains("observed"));
}

TEST_F(MediaFixture, TheWindowSkipsDatedFilesOnlyAndTheCapTruncates) {
  ArtifactQuery query;
  // Lies between the two file times, so old.mp3 from 2020 is dropped and the file from 2023 stays.
  // Missing files have no date to compare and are kept.
  query.since = *UtcTime::from_parts(1'650'000'000, 0);
  PageSink sink(1000);
  const ReadStats stats = collect(query, sink);
  EXPECT_THAT(testing::record_ids(sink.records()),
              ElementsAre("VLC::" + fresh_, "VLC::" + gone_, "MPC-HC::D:\\a.mp3",
                          "PotPlayer (64-bit)::C:a.mp3"));
  EXPECT_EQ(stats.skipped_records, 1u) << "the file written before since";

  // Without a window five records are on offer, so a sink of two has to cut the read short and say
  // so.
  PageSink small(2);
  const ReadStats capped = collect({}, small);
  EXPECT_EQ(small.records().size(), 2u);
  EXPECT_TRUE(capped.truncated);
  EXPECT_EQ(capped.emitted_records, 2u);
}

TEST_F(MediaFixture, AVlcFileThatIsNoUtf8IsTheOnlyWarning) {
  // A raw 0xFF byte spoils the whole file, unlike the escaped %FF in the parser table, which
  // becomes U+FFFD. The VLC entries are lost and one warning takes their place.
  root_.write("Roaming\\vlc\\vlc-qt-interface.ini", "[RecentsMRL]\nlist=file:///C:/\xFF\n");
  PageSink sink(1000);
  const ReadStats stats = collect({}, sink);
  EXPECT_THAT(stats.warnings, ElementsAre("VLC: read: stream did not contain valid UTF-8"));
  EXPECT_EQ(sink.records().size(), 3u) << "the registry lists are still read";
}

TEST_F(MediaFixture, WithoutAppDataOnlyTheRegistryIsRead) {
  // Replaces the environment set by SetUp. The VLC file is still on disk, but with no APPDATA to
  // find it the source is not even counted as scanned.
  root_.ctx().env =
      std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{});
  PageSink sink(1000);
  const ReadStats stats = collect({}, sink);
  EXPECT_EQ(stats.scanned_sources, 5u);
  EXPECT_EQ(sink.records().size(), 3u);
}

}  // namespace
}  // namespace corvantix::forensics
