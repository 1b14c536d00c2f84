// The shortcut collector on a Recent folder of builder shortcuts: the record of each,
// which files count as shortcuts, the bad ones as warnings and skipped records, the
// time window, the sink's cap, and the time budget on a clock the test moves.
#include "forensics/shell_link_collector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "forensics/builtin_collectors.h"
#include "forensics/forensic_fixture.h"
#include "forensics/page_sink.h"
#include "forensics/shell_link_builder.h"
#include "support/forwarding_file_system.h"

namespace corvantix::forensics {
namespace {

using testing::build_shell_link;
using ::testing::ElementsAre;
using testing::filetime_of;
using testing::ShellLinkSpec;

// The result of from_parts is dereferenced unchecked, so the seconds passed in must lie in the
// range it accepts.
UtcTime link_time(std::int64_t unix_seconds) { return *UtcTime::from_parts(unix_seconds, 0); }

// Meant for comparing whole ReadStats values: members not set here keep their defaults, so a
// surprise in skipped_records, truncated or duration_ms fails the comparison as well.
ReadStats stats_of(std::uint64_t scanned, std::uint64_t emitted,
                   std::vector<std::string> warnings = {}) {
  ReadStats s;
  s.scanned_sources = scanned;
  s.emitted_records = emitted;
  s.warnings = std::move(warnings);
  return s;
}

// An empty optional leaves that end open. With both ends empty there is no window, and undated
// shortcuts are kept even though include_undated is false.
ArtifactQuery window(std::optional<UtcTime> since, std::optional<UtcTime> until,
                     bool include_undated = false) {
  ArtifactQuery q;
  q.since = since;
  q.until = until;
  q.include_undated = include_undated;
  return q;
}

// A clock that moves only when told to.
class ManualClock final : public platform::Clock {
 public:
  platform::TimePoint now() const override {
    return platform::TimePoint(std::chrono::seconds(now_.load()));
  }
  // The two conversions do no time zone work: this one gives an empty LocalTime, and from_local
  // ignores its argument and returns the current time.
  platform::LocalTime to_local(platform::TimePoint) const override { return {}; }
  platform::TimePoint from_local(const platform::LocalTime&) const override { return now(); }
  void advance(std::int64_t seconds) { now_ += seconds; }

 private:
  // Atomic, so that now() can be read while another thread advances the clock. It stands still
  // until advance() is called, so a read that does not move it has a duration of zero.
  std::atomic<std::int64_t> now_{1'700'000'000};
};

// Refuses to open the files whose names are given, and moves a clock on every open.
class GuardedFiles final : public testing::ForwardingFileSystem {
 public:
  GuardedFiles(std::unique_ptr<platform::FileSystem> inner, std::vector<std::string> refused)
      : ForwardingFileSystem(std::move(inner)), refused_(std::move(refused)) {}
  // The clock moves before the names are checked, so a refused open costs as much time as a
  // successful one. Names are compared exactly, case included, with the last component of the
  // path; other files go on to the wrapped file system.
  Result<std::unique_ptr<platform::ReadHandle>> open_read(const std::string& p) const override {
    if (clock != nullptr) clock->advance(seconds_per_open);
    for (const std::string& name : refused_) {
      if (winpath::file_name(p) == name) return make_error("Access is denied. (os error 5)");
    }
    return inner().open_read(p);
  }
  // Not owned. While it is null, opens take no time; once set, it must point to a clock that lives
  // as long as files are opened through this object.
  ManualClock* clock = nullptr;
  std::int64_t seconds_per_open = 0;

 private:
  std::vector<std::string> refused_;
};

// Each test gets its own temporary root, with APPDATA pointing at the Roaming folder beneath it.
// The Recent folder does not exist until a test adds a file, which the test of the missing folder
// relies on.
class ShellLinkCollector : public ::testing::Test {
 protected:
  ShellLinkCollector() {
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"APPDATA", root_.path("Roaming")}});
    auto clock = std::make_unique<ManualClock>();
    // The raw pointer is taken before the move, because the context owns the clock afterwards and
    // the local unique_ptr is then null.
    clock_ = clock.get();
    root_.ctx().clock = std::move(clock);
  }

  // Relative to the temporary root; root_.path() or root_.write() turns it into the full path.
  std::string recent(const std::string& name) {
    return "Roaming\\Microsoft\\Windows\\Recent\\" + name;
  }
  // Returns the full path of the written file, which the record id is built from.
  std::string add(const std::string& name, const std::string& image) {
    return root_.write(recent(name), image);
  }
  // Sets the write time alone, so that is the time the window is tested against.
  std::string add_dated(const std::string& name, std::int64_t write_seconds) {
    return add(name,
               build_shell_link(ShellLinkSpec{.write = filetime_of(write_seconds), .name = name}));
  }
  // Wraps the context's current file system, so a second call would stack another wrapper on the
  // first. The reference is taken before ownership moves to the context and stays valid until the
  // context's file system is replaced.
  GuardedFiles& guard(std::vector<std::string> refused) {
    auto fs = std::make_unique<GuardedFiles>(std::move(root_.ctx().fs), std::move(refused));
    GuardedFiles& out = *fs;
    root_.ctx().fs = std::move(fs);
    return out;
  }

  struct Run {
    ReadStats stats;
    std::vector<ArtifactRecord> records;
  };
  // Runs the collector with a fresh sink each time. A failed collection is a non-fatal failure
  // that yields empty stats, so the caller's own checks still run. The default cap is far above
  // the number of files a test writes.
  Run collect(CollectContext context = {}, std::uint64_t cap = 10000) {
    PageSink sink(cap);
    ForensicResult<ReadStats> stats = collect_shell_links(root_.ctx(), context, sink);
    EXPECT_TRUE(stats) << stats.error().display();
    return Run{stats ? *stats : ReadStats{}, sink.take_records()};
  }
  static std::vector<std::string> secondaries(const Run& run) {
    std::vector<std::string> out;
    // A record without a secondary shows up as "-" instead of disappearing from the list, so the
    // comparison catches it.
    for (const ArtifactRecord& r : run.records) out.push_back(r.secondary.value_or("-"));
    return out;
  }

  testing::TempRoot root_;
  ManualClock* clock_ = nullptr;
};

TEST_F(ShellLinkCollector, TheRecordOfAFullShortcut) {
  const std::string path = add("report.docx.lnk", build_shell_link(testing::full_link_spec()));
  Run run = collect();
  ASSERT_EQ(run.records.size(), 1u);
  const ArtifactRecord& r = run.records[0];
  EXPECT_EQ(r.record_id, "lnk:" + path);
  EXPECT_EQ(r.artifact_id, "lnk-decoder");
  EXPECT_EQ(r.record_kind, "shell-link");
  EXPECT_EQ(r.parent_id, std::nullopt);
  EXPECT_EQ(r.primary, "C:\\Users\\ann\\Documents\\r\xC3\xA9port.docx");
  EXPECT_EQ(r.secondary, "report.docx.lnk");
  // The digits are whole seconds followed by nine digits of nanoseconds: 1700000200 s and 500 ns,
  // or five FILETIME ticks of 100 ns. With all three target times present, the write time is the
  // one put on the timeline.
  EXPECT_EQ(r.timeline_ts, UtcTime::from_unix_nanos(1700000200'000000500));
  EXPECT_EQ(r.timeline_ts_kind, TimelineKind::modified);
  EXPECT_EQ(r.timestamps,
            (Timestamps{{"targetAccessed", link_time(1700000100)},
                        {"targetCreated", UtcTime::from_unix_nanos(1700000000'123456700)},
                        {"targetWritten", UtcTime::from_unix_nanos(1700000200'000000500)}}));
  using R = Redaction;
  // Path fields hold a PathValue, while the other texts in the expected list are plain strings.
  auto path_of = [](const char* text) { return FieldValue(PathValue::from_text(text)); };
  // Comparing vectors makes the order of the fields part of the check, along with the redaction
  // class of each. The serial number 0x1A2B3C4D is expected as eight uppercase hex digits without
  // a prefix.
  EXPECT_EQ(
      r.fields,
      (std::vector<ArtifactField>{
          {"targetPath", path_of("C:\\Users\\ann\\Documents\\r\xC3\xA9port.docx"), R::path},
          {"relativePath", path_of("..\\..\\..\\Documents\\r\xC3\xA9port.docx"), R::path},
          {"workingDir", path_of("C:\\Users\\ann\\Documents"), R::path},
          {"arguments", std::string("/n \"x\""), R::user_text},
          {"description", std::string("Quarterly report"), R::user_text},
          {"iconLocation", path_of("%SystemRoot%\\system32\\imageres.dll"), R::path},
          {"targetFileSize", std::int64_t{48213}, R::public_value},
          {"volumeSerial", std::string("1A2B3C4D"), R::device_identifier},
          {"volumeLabel", std::string("Work"), R::device_identifier},
          {"driveType", std::string("fixed"), R::public_value},
          {"machineId", std::string("desktop-ann"), R::device_identifier},
          {"droidVolume", std::string("6F2B1A55-9C3D-4E21-8F00-0A1B2C3D4E5F"),
           R::device_identifier},
          {"droidFile", std::string("1C2D3E4F-5A6B-11EE-9A7C-00155D012345"), R::device_identifier},
      }));
  EXPECT_EQ(run.stats, stats_of(1, 1));
}

// The target path comes first for the primary, then the relative path, the name, and last the
// shortcut's own file name. The second row has a name that is present but empty: it still wins, so
// the primary is "" and not "x.lnk".
TEST(ShellLinkRecord, PrimaryTimelineAndFieldsFallBackInOrder) {
  struct Row {
    const char* label;
    ShellLinkSpec spec;
    std::string primary;
    std::optional<TimelineKind> kind;
    std::vector<std::string> keys;
  };
  // Drive type 9 has no text of its own, and the empty label counts as absent. The record
  // therefore gets a serial and a drive type but no volumeLabel, and with no base path there is no
  // targetPath either.
  testing::LinkInfoSpec serial_only{.volume = testing::VolumeSpec{9, 0xAB, ""}};
  const std::vector<Row> rows = {
      {"the relative path without a base path",
       {.access = filetime_of(5), .name = "N", .relative_path = "..\\a.txt"},
       "..\\a.txt",
       TimelineKind::accessed,
       {"relativePath", "description"}},
      {"the name without either path",
       {.creation = filetime_of(5), .name = "", .working_dir = "", .arguments = ""},
       "",
       TimelineKind::created,
       {"workingDir", "arguments", "description"}},
      {"the file name without any of them",
       {.link_info = serial_only},
       "x.lnk",
       std::nullopt,
       {"volumeSerial", "driveType"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const ShellLinkResult link = parse_shell_link(build_shell_link(row.spec));
    // A fatal check, because the value is read right after it; a row that fails to parse ends the
    // test and the later rows do not run.
    ASSERT_TRUE(link) << link.error().display();
    const ArtifactRecord r = shell_link_record("C:\\R\\x.lnk", link.value());
    EXPECT_EQ(r.primary, row.primary);
    EXPECT_EQ(r.timeline_ts_kind, row.kind);
    std::vector<std::string> keys;
    for (const ArtifactField& f : r.fields) keys.push_back(f.key);
    EXPECT_EQ(keys, row.keys);
  }
  // The table compares keys alone, so the value is checked here: fields[1] is driveType, after
  // volumeSerial, and raw type 9 must read "other".
  const ShellLinkResult odd = parse_shell_link(build_shell_link({.link_info = serial_only}));
  EXPECT_EQ(shell_link_record("C:\\R\\x.lnk", odd.value()).fields[1].value,
            FieldValue(std::string("other")));
}

// The extension is matched without regard to case, and subfolders are walked. A file named just
// ".lnk", a name that goes on after ".lnk" and a directory called y.lnk do not count as shortcuts,
// and they are not counted as skipped either.
TEST_F(ShellLinkCollector, DecodesShortcutsOnlyAndReportsTheBadOnes) {
  add("a.lnk", build_shell_link({.name = "a"}));
  add("B.LNK", build_shell_link({.name = "b"}));
  add("sub\\deeper\\c.lnk", build_shell_link({.name = "c"}));
  add("x.lnk.bak", build_shell_link({.name = "bak"}));
  add(".lnk", build_shell_link({.name = "dot"}));
  add("notes.txt", "plain");
  ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path(recent("y.lnk"))));
  // Without a terminal block the name is the last thing in the image: 76 header bytes, a 2-byte
  // count and 10 bytes of UTF-16. Dropping one byte leaves 9 of the 10 that the warning asks for.
  const std::string full = build_shell_link({.name = "hello", .terminal = false});
  add("m-truncated.lnk", full.substr(0, full.size() - 1));
  add("n-locked.lnk", build_shell_link({.name = "locked"}));
  // 80 bytes are enough to pass the minimum size, so the header size is what fails: four bytes of
  // 0x4D read as 0x4D4D4D4D, which is 1296911693.
  add("o-header.lnk", std::string(80, '\x4D'));
  guard({"n-locked.lnk"});

  Run run = collect();
  EXPECT_THAT(secondaries(run), ::testing::UnorderedElementsAre("a.lnk", "B.LNK", "c.lnk"));
  // The source is the Recent folder, not each file in it, so this stays 1 however many shortcuts
  // are found.
  EXPECT_EQ(run.stats.scanned_sources, 1u);
  EXPECT_EQ(run.stats.emitted_records, 3u);
  EXPECT_EQ(run.stats.skipped_records, 3u);
  EXPECT_FALSE(run.stats.truncated);
  EXPECT_THAT(run.stats.warnings,
              ::testing::UnorderedElementsAre(
                  "m-truncated.lnk: parse: truncated at offset 76 (need 10 bytes)",
                  "n-locked.lnk: io: Access is denied. (os error 5)",
                  "o-header.lnk: parse: invalid header size: 1296911693 (expected 76)"));
}

// The warning names the file's own size, though no more than the bound is read.
TEST_F(ShellLinkCollector, AFileLargerThanTheDecoderTakesIsTooLarge) {
  const std::string link = build_shell_link({});
  // The image begins with a valid link and is padded with zeros to exactly 4999888 bytes, so its
  // size is the one thing to refuse.
  add("huge.lnk", link + std::string(4999888 - link.size(), '\0'));
  // One byte over the bound, the smallest size that must be refused.
  add("just-over.lnk", link + std::string(kMaxShellLinkBytes + 1 - link.size(), '\0'));
  Run run = collect();
  EXPECT_THAT(run.stats.warnings,
              ::testing::UnorderedElementsAre(
                  "huge.lnk: parse: file too large: 4999888 bytes (max 4194304)",
                  "just-over.lnk: parse: file too large: 4194305 bytes (max 4194304)"));
  EXPECT_EQ(run.stats.skipped_records, 2u);
}

// A shortcut outside the window counts as skipped but gives no warning, unlike a file that cannot
// be read or decoded. An undated one is dropped as soon as either end is set, unless
// include_undated asks for it.
TEST_F(ShellLinkCollector, KeepsTheWindowWithBothEndsInclusive) {
  add_dated("t1.lnk", 1000);
  add_dated("t2.lnk", 2000);
  add_dated("t3.lnk", 3000);
  add("undated.lnk", build_shell_link({.name = "u"}));
  struct Row {
    const char* label;
    ArtifactQuery query;
    std::vector<std::string> kept;
  };
  const std::vector<Row> rows = {
      {"no window keeps the undated",
       window({}, {}),
       {"t1.lnk", "t2.lnk", "t3.lnk", "undated.lnk"}},
      {"since is inclusive", window(link_time(2000), {}), {"t2.lnk", "t3.lnk"}},
      {"until is inclusive", window({}, link_time(2000)), {"t1.lnk", "t2.lnk"}},
      {"since equal to until", window(link_time(2000), link_time(2000)), {"t2.lnk"}},
      {"includeUndated under a window",
       window(link_time(2001), {}, true),
       {"t3.lnk", "undated.lnk"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    CollectContext context;
    context.query = row.query;
    Run run = collect(context);
    EXPECT_THAT(secondaries(run), ::testing::UnorderedElementsAreArray(row.kept));
    // Four files were written, so whatever is not kept must be counted: since 2000 keeps t2 and t3
    // and skips t1 and the undated one.
    EXPECT_EQ(run.stats.skipped_records, 4 - row.kept.size());
    EXPECT_TRUE(run.stats.warnings.empty());
  }
}

TEST_F(ShellLinkCollector, TheSinksCapEndsTheWalkWithoutLaterWarnings) {
  for (const char* name : {"a1.lnk", "a2.lnk", "a3.lnk", "a4.lnk", "a5.lnk"}) {
    add(name, build_shell_link({.name = name}));
  }
  // Five bytes cannot be a link, so reading this file would add a warning and a skipped record.
  // Its name sorts after the others, and the checks below show that the walk ended before it.
  add("z-bad.lnk", "short");
  Run run = collect({}, 3);
  EXPECT_EQ(run.records.size(), 3u);
  EXPECT_EQ(run.stats.emitted_records, 3u);
  EXPECT_EQ(run.stats.skipped_records, 0u);
  EXPECT_TRUE(run.stats.truncated);
  EXPECT_TRUE(run.stats.warnings.empty());
}

TEST_F(ShellLinkCollector, StopsAtTheBudgetOfAtMostAMinute) {
  for (const char* name : {"a.lnk", "b.lnk", "c.lnk", "d.lnk", "e.lnk"}) {
    add(name, build_shell_link({.name = name}));
  }
  add("x-broken.lnk", "short");
  // The guard refuses nothing here; it is used for the time that each open adds to the clock.
  GuardedFiles& files = guard({});
  files.clock = clock_;
  // The deadline is tested between items: after two opens 50 s have passed and the third file is
  // still read, after three 75 s have passed and the walk stops.
  files.seconds_per_open = 25;
  CollectContext context;
  context.limits.timeout_ms = 300000;  // more than the collector ever spends
  Run run = collect(context);
  // Three reads take 75 s: the item after the third meets the 60 s deadline.
  EXPECT_EQ(run.records.size(), 3u);
  EXPECT_TRUE(run.stats.truncated);
  EXPECT_THAT(run.stats.warnings, ElementsAre("stopped after 60000 ms (timeout)"));
  // Three opens of 25 s each. A fourth open would have made it 100000, so d.lnk was not touched.
  EXPECT_EQ(run.stats.duration_ms, 75000u);
}

// Neither case is an error of the collection: collect() expects success, and the cause is found in
// the single warning with zero sources scanned.
TEST_F(ShellLinkCollector, AMissingVariableOrFolderIsOneWarning) {
  Run run = collect();
  EXPECT_EQ(run.stats, stats_of(0, 0,
                                {"Recent folder does not exist: " +
                                 root_.path("Roaming\\Microsoft\\Windows\\Recent")}));
  root_.ctx().env =
      std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{});
  run = collect();
  EXPECT_EQ(run.stats, stats_of(0, 0, {"scope rejected: invalid request: APPDATA not set"}));
}

// Ties the table to the collector: the slot's id must equal the id of the object its factory
// makes, and the shortcut collector must stay at index 0.
TEST(ShellLinkSlot, TheFirstSlotHoldsTheCollector) {
  const CollectorSlot& slot = builtin_collector_slots()[0];
  ASSERT_NE(slot.make, nullptr);
  const auto collector = slot.make();
  EXPECT_EQ(collector->id(), slot.id);
  EXPECT_EQ(collector->category(), ArtifactCategory::lnk);
  EXPECT_FALSE(collector->requires_admin());
}

// Through the page read: the read's own ports reach the collector, and one audit line.
TEST(ShellLinkPage, AReadOfTheRecentFolderThroughTheRegistry) {
  testing::ForensicRoot root;
  root.ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"APPDATA", root.root().path("Roaming")}});
  root.root().write("Roaming\\Microsoft\\Windows\\Recent\\one.lnk",
                    build_shell_link(testing::full_link_spec()));
  ArtifactRegistry registry;
  // The registration result is true when there is an error, so false means the collector was
  // accepted.
  ASSERT_FALSE(registry.register_collector(make_shell_link_collector()));
  // The request names the collector by its id, the same "lnk-decoder" that its records carry as
  // artifact_id.
  Result<Wire> page = read_artifact_page(root.env(registry), testing::read_request("lnk-decoder"));
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->records.size(), 1u);
  EXPECT_EQ(page->records[0].secondary, "one.lnk");
  EXPECT_EQ(root.audit_lines().size(), 1u);
}

}  // namespace
}  // namespace corvantix::forensics
