// The path-rule engine on a private stand-in drive whose files have exact sizes and
// write times, with a fixed clock so that age limits are exact.
#include "modules/engine_path_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/fake_ports.h"
#include "core/text.h"
#include "core/winpath.h"
#include "modules/engine_dispatch.h"
#include "modules/scan_hooks.h"
#include "settings/global_ignore_paths.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"
#include "wire/time_text.h"

namespace corvantix {
namespace {

using namespace std::chrono_literals;
using platform::FileTime;
using testing::TempRoot;

// Checks which files the path-rule engine picks, in what order and with what labels, by running it
// over real files in a private folder. The fixture swaps in a fixed clock and an environment that
// knows SCANROOT, so age limits and expanded roots are exact. Most tests seed files, build a
// ScanSpec and call the engine through run, while two go through run_engine instead. A sink placed
// on the thread records what the engine counts and can cancel it, and the ignore list, shared by
// the process, is emptied after each fixture test. The label functions are tested at the end
// without any files.
const FileTime kNow = std::chrono::time_point_cast<FileTime::duration>(
    std::chrono::sys_days(std::chrono::year(2024) / 3 / 5) + 7h);

class PathRuleEngine : public ::testing::Test {
 protected:
  // Both replacements must be in place before a scan starts, since the engine takes its time and
  // its variables from the context. SCANROOT is the one variable defined here.
  PathRuleEngine() {
    root_.ctx().clock = std::make_unique<testing::FixedClock>(kNow);
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"SCANROOT", root_.dir()}});
  }
  // The ignore list belongs to the process and not to the fixture. Entries left in it could hide
  // files from later tests.
  ~PathRuleEngine() override { settings::global_ignore_paths().replace({}); }

  // A file of `size` bytes written at `modified`.
  std::string seed(const std::string& relative, std::size_t size, FileTime modified = kNow - 1h) {
    // The content is filler, because these rules look at size, time, path and attributes.
    const std::string path = root_.write(relative, std::string(size, 'x'));
    const auto& fs = *root_.ctx().fs;
    // set_times takes both times, so the present access time is read first and written back. A
    // file that cannot be read fails the check, but the helper still returns its path.
    auto info = fs.stat(path);
    EXPECT_TRUE(info.ok()) << path;
    if (info) {
      Status set = fs.set_times(path, modified, info->accessed);
      EXPECT_TRUE(set.ok()) << "setting the write time of " << path << ": " << set.error();
    }
    return path;
  }

  static Manifest module(ScanSpec spec) {
    Manifest m;
    m.id = "test-files";
    m.name = "Test files";
    m.scan = std::move(spec);
    return m;
  }

  // Sets nothing but the path, so the group label has to be derived from where the root lies, and
  // no icon is given.
  static PathSpec plain(std::string path) {
    PathSpec p;
    p.path = std::move(path);
    return p;
  }

  ScanResult run(ScanSpec spec) { return run_json_engine(root_.ctx(), module(std::move(spec))); }

  // Keeps the order of the result, so comparing with a vector also checks the sorting.
  static std::vector<std::string> paths_of(const ScanResult& result) {
    std::vector<std::string> out;
    for (const auto& item : result.items) out.push_back(item.path);
    return out;
  }

  TempRoot root_;
};

// Records what the engine counts, and cancels once `cancel_after` items were counted.
class RecordingSink final : public ScanProgressSink {
 public:
  // The default limit is the largest size_t, which a count never reaches in practice, so a plain
  // sink records and does not cancel.
  explicit RecordingSink(std::size_t cancel_after = std::numeric_limits<std::size_t>::max())
      : cancel_after_(cancel_after) {}
  // The answer follows from the log itself: with a limit of 2 it turns true as soon as the second
  // file is counted, and stays true.
  bool cancelled() const override { return counted_.size() >= cancel_after_; }
  void counted(std::string_view path, std::uint64_t bytes) override {
    // Copies the path, because a view may not stay valid after the call.
    counted_.emplace_back(std::string(path), bytes);
  }
  std::vector<std::pair<std::string, std::uint64_t>> counted_;

 private:
  std::size_t cancel_after_;
};

TEST_F(PathRuleEngine, ReportsExactlyTheFilesItsRulesSelectLargestFirst) {
  // 100 days old, well past the limit of 30 days set below. Each file that must be left out fails
  // one rule and passes the others, so a rule that stops working shows up as one extra path.
  const FileTime old = kNow - 24h * 100;
  const std::string keep1 = seed("a\\keep1.log", 300, old);
  const std::string keep2 = seed("a\\sub\\keep2.log", 500, old);
  const std::string keep3 = seed("a\\sub\\deep\\keep3.log", 100, old);
  const std::string keep4 = seed("b\\keep4.log", 700, old);
  seed("a\\small.log", 10, old);                 // below the size limit
  seed("a\\new.log", 400, kNow - 24h);           // younger than the age limit
  seed("a\\other.txt", 900, old);                // matches no include pattern
  seed("a\\excluded\\big.log", 1000, old);       // excluded
  seed("a\\sub\\OneDrive\\big.log", 1000, old);  // in a cloud-sync folder
  seed("a\\ignored\\big.log", 1000, old);        // below a global ignore path
  // Written in other letter case than the folder on disk, so this also checks that ignore paths
  // match regardless of case.
  settings::global_ignore_paths().replace(
      settings::normalize_ignore_paths({root_.path("A\\Ignored")}));

  PathSpec a;
  // This root brings its own group and icon, which must be used as given and not replaced by a
  // label derived from the path.
  a.form = PathSpec::Form::Detailed;
  a.path = "%SCANROOT%\\a";
  a.group = "Group A";
  a.icon = "\xF0\x9F\xA7\xB9";
  ScanSpec spec;
  // The middle root does not exist. It must be passed over without ending the scan, or keep4 from
  // the last root would be missing.
  spec.paths = {a, plain("%SCANROOT%\\missing"), plain("%SCANROOT%\\b")};
  // The second pattern is invalid. It must neither match everything nor stop the valid one beside
  // it from working.
  spec.include = {"*.log", "[bad"};
  // Written with forward slashes, although the paths on the drive use backslashes.
  spec.exclude = {"**/excluded/**"};
  spec.min_size_bytes = 50;
  spec.older_than_days = 30;

  RecordingSink sink;
  ScanResult result;
  {
    // The sink is active within this block alone. The result is declared outside it, so that it
    // can be checked afterwards.
    ScopedScanProgress progress(sink);
    result = run(spec);
  }

  EXPECT_EQ(result.module_id, "test-files");
  EXPECT_EQ(result.module_name, "Test files");
  // Sizes 700, 500, 300 and 100, which add up to the 1,600 checked next. The order ignores both
  // folders and roots.
  EXPECT_EQ(paths_of(result), (std::vector<std::string>{keep4, keep2, keep1, keep3}));
  EXPECT_EQ(result.total_size, 1600u);

  std::set<std::string> ids;
  for (const auto& item : result.items) {
    ids.insert(item.id);
    EXPECT_EQ(item.id.size(), 36u);
    // The id has the UUID layout of 36 characters. After 8 digits, a dash, 4 digits and a dash,
    // index 14 holds the version digit.
    EXPECT_EQ(item.id[14], '4') << item.id;
    EXPECT_EQ(item.kind, ItemKind::file);
    EXPECT_EQ(item.last_modified, std::chrono::time_point_cast<std::chrono::nanoseconds>(old));
    // The expected access time is read back from the file, since seed left it as the file system
    // had set it.
    auto info = root_.ctx().fs->lstat(item.path);
    ASSERT_TRUE(info.ok()) << item.path;
    EXPECT_EQ(item.last_accessed,
              std::chrono::time_point_cast<std::chrono::nanoseconds>(info->accessed));
    const bool in_a = item.path != keep4;
    // keep4 comes from the plain root, so its group is the folder name b with a capital, and it
    // has no icon.
    EXPECT_EQ(item.group, in_a ? "Group A" : "B") << item.path;
    EXPECT_EQ(item.group_icon,
              in_a ? std::optional<std::string>("\xF0\x9F\xA7\xB9") : std::nullopt);
  }
  EXPECT_EQ(ids.size(), 4u);

  // Every kept file was counted once, with its size; nothing else was.
  auto counted = sink.counted_;
  // Both lists are sorted before comparing, because counting follows the walk while the result is
  // ordered by size.
  std::sort(counted.begin(), counted.end());
  std::vector<std::pair<std::string, std::uint64_t>> expected = {
      {keep1, 300}, {keep2, 500}, {keep3, 100}, {keep4, 700}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(counted, expected);
}

TEST_F(PathRuleEngine, KeepsTheSizeAndAgeLimitsInclusive) {
  // The point that a limit of 30 days works out to under the fixed clock. Files are placed on it,
  // one second after it and one hour before it.
  const FileTime cutoff = kNow - 24h * 30;
  seed("t\\exact_size", 1000, cutoff - 1h);
  seed("t\\below_size", 999, cutoff - 1h);
  seed("t\\at_cutoff", 2000, cutoff);
  seed("t\\after_cutoff", 2000, cutoff + 1s);
  // A write time later than the clock. It passes when no age limit is set and fails even a limit
  // of 0 days.
  seed("t\\in_the_future", 2000, kNow + 1h);
  struct Case {
    std::optional<std::uint64_t> min_size;
    std::optional<std::uint32_t> days;
    std::set<std::string> names;
  } cases[] = {
      {1000, std::nullopt, {"exact_size", "at_cutoff", "after_cutoff", "in_the_future"}},
      {std::nullopt, 30, {"exact_size", "below_size", "at_cutoff"}},
      {std::nullopt,
       0,
       {"exact_size", "below_size", "at_cutoff", "after_cutoff"}},  // only the future goes
      {std::nullopt, std::numeric_limits<std::uint32_t>::max(), {}},
  };
  // In the last case the limit is 4,294,967,295 days, more than eleven million years. The answer
  // must be no files, where a cutoff that wrapped around might let some through.
  for (const auto& c : cases) {
    ScanSpec spec;
    spec.paths = {plain("%SCANROOT%\\t")};
    spec.min_size_bytes = c.min_size;
    spec.older_than_days = c.days;
    std::set<std::string> names;
    // File names are gathered in a set, since only membership counts in these cases.
    for (const auto& path : paths_of(run(spec))) names.insert(winpath::file_name(path));
    EXPECT_EQ(names, c.names) << "min " << c.min_size.value_or(0) << " days " << c.days.value_or(0);
  }
}

TEST_F(PathRuleEngine, ARootThatNamesAFileYieldsThatFile) {
  const std::string dump = seed("Windows\\MEMORY.DMP", 64);
  struct Case {
    std::vector<std::string> include, exclude;
    bool reported;
  } cases[] = {
      {{}, {}, true},
      {{}, {"*.DMP", "*/*", "?*"}, true},  // its relative path is empty
      {{"*.DMP"}, {}, false},
      {{"*"}, {}, true},  // "*" matches the empty path
  };
  // Matching by file name instead of relative path would flip two rows: the exclusion *.DMP would
  // drop the file, and the inclusion *.DMP would report it.
  for (const auto& c : cases) {
    ScanSpec spec;
    spec.paths = {plain("%SCANROOT%\\Windows\\MEMORY.DMP")};
    spec.include = c.include;
    spec.exclude = c.exclude;
    const ScanResult result = run(spec);
    EXPECT_EQ(paths_of(result),
              c.reported ? std::vector<std::string>{dump} : std::vector<std::string>{})
        << ::testing::PrintToString(c.include) << ::testing::PrintToString(c.exclude);
  }
}

TEST_F(PathRuleEngine, WalksOnlyTheDirectChildrenWhenNotRecursive) {
  // The sizes 20 and 10 settle the order of the result, so the expected lists can be compared
  // directly.
  const std::string top = seed("r\\top.tmp", 20);
  const std::string deep = seed("r\\sub\\deep.tmp", 10);
  struct Case {
    std::optional<bool> recursive;
    std::vector<std::string> paths;
  } cases[] = {
      {std::nullopt, {top, deep}},
      {true, {top, deep}},
      {false, {top}},
  };
  // A spec that leaves recursive unset behaves like one that sets it to true.
  for (const auto& c : cases) {
    ScanSpec spec;
    spec.paths = {plain("%SCANROOT%\\r")};
    spec.recursive = c.recursive;
    EXPECT_EQ(paths_of(run(spec)), c.paths) << c.recursive.value_or(true);
  }
}

TEST_F(PathRuleEngine, NeitherReportsNorEntersLinksBelowTheRoot) {
  // The target folder lies outside the scanned one, so inside.bin can appear in the result only by
  // way of a link.
  const std::string real = seed("target\\inside.bin", 30);
  const std::string own = seed("scan\\own.bin", 10);
  std::error_code ec;
  std::filesystem::create_directory_symlink(host_path(root_, root_.path("target")),
                                            host_path(root_, root_.path("scan\\linked")), ec);
  if (ec) GTEST_SKIP() << "this file system cannot make a folder link: " << ec.message();
  std::filesystem::create_symlink(host_path(root_, real),
                                  host_path(root_, root_.path("scan\\file-link.bin")), ec);
  if (ec) GTEST_SKIP() << "this file system cannot make a file link: " << ec.message();

  ScanSpec spec;
  spec.paths = {plain("%SCANROOT%\\scan")};
  // One folder link and one file link lie next to own.bin. Neither is listed as an item, and the
  // folder behind the link is not walked.
  EXPECT_EQ(paths_of(run(spec)), std::vector<std::string>{own});

  // A root that is itself a link is followed.
  spec.paths = {plain("%SCANROOT%\\scan\\linked")};
  // The path is reported under the link's name, as the root was written, and not under the target
  // folder.
  EXPECT_EQ(paths_of(run(spec)), std::vector<std::string>{root_.path("scan\\linked\\inside.bin")});
}

TEST_F(PathRuleEngine, StopsAtACancelRequestWithWhatItFoundSorted) {
  // Six files of 10 to 15 bytes, more than the cancel limit of 2, so the scan has to stop inside
  // the first root and never reaches the second.
  for (int i = 0; i < 6; ++i) seed("c\\f" + std::to_string(i), 10 + i);
  seed("d\\later", 100);
  ScanSpec spec;
  spec.paths = {plain("%SCANROOT%\\c"), plain("%SCANROOT%\\d")};

  RecordingSink sink(2);
  ScanResult result;
  {
    ScopedScanProgress progress(sink);
    result = run(spec);
  }
  ASSERT_EQ(result.items.size(), 2u);
  // Which two files come first depends on how the folder is listed, so the test checks their order
  // and their sum and names neither.
  EXPECT_GE(result.items[0].size, result.items[1].size);
  EXPECT_EQ(result.total_size, result.items[0].size + result.items[1].size);
  // Exactly two were counted, so the engine asks about a cancel before it takes another file.
  EXPECT_EQ(sink.counted_.size(), 2u);

  // Without a sink on the thread nothing is cancelled.
  EXPECT_EQ(run(spec).items.size(), 7u);
}

TEST_F(PathRuleEngine, EqualSizesKeepTheOrderOfTheWalk) {
  for (const char* name : {"b.dat", "a.dat", "C.dat"}) seed(std::string("e\\") + name, 10);
  seed("e\\big.dat", 50);
  // The expected order is taken from the file system's own listing, because the order in which a
  // folder is listed differs between systems. A sort that is not stable could shuffle the three
  // equal files.
  auto listing = root_.ctx().fs->list_dir(root_.path("e"));
  ASSERT_TRUE(listing.ok());
  // The 50-byte file comes first whatever its place in the listing, and the loop below leaves it
  // out so that it is not expected twice.
  std::vector<std::string> expected = {root_.path("e\\big.dat")};
  for (const auto& entry : *listing) {
    if (entry.name != "big.dat") expected.push_back(root_.path("e\\" + entry.name));
  }
  ScanSpec spec;
  spec.paths = {plain("%SCANROOT%\\e")};
  EXPECT_EQ(paths_of(run(spec)), expected);
}

TEST_F(PathRuleEngine, GroupsByFileTypeWhenAsked) {
  // (A name ending in a dot cannot be made on Windows; the label table covers it.)
  for (const char* name : {"movie.MP4", "photo.cr2", "build.log", "Makefile"}) {
    seed(std::string("x\\") + name, 10);
  }
  ScanSpec spec;
  spec.paths = {plain("%SCANROOT%\\x")};
  spec.group_by = GroupBy::extension;
  // Keyed by file name, because all four files have the same size and their order says nothing
  // here.
  std::map<std::string, std::pair<std::string, std::optional<std::string>>> groups;
  for (const auto& item : run(spec).items) {
    groups[winpath::file_name(item.path)] = {item.group, item.group_icon};
  }
  using Group = std::pair<std::string, std::optional<std::string>>;
  // The icon expected for types without a category of their own, which is shared by .log and by
  // files that have no extension.
  const std::string clip = "\xF0\x9F\x93\x8E";
  EXPECT_EQ(groups, (std::map<std::string, Group>{
                        {"movie.MP4", {"Video", "\xF0\x9F\x8E\x9E\xEF\xB8\x8F"}},
                        {"photo.cr2", {"Image", "\xF0\x9F\x96\xBC\xEF\xB8\x8F"}},
                        {"build.log", {".log", clip}},
                        {"Makefile", {"No extension", clip}},
                    }));
}

TEST_F(PathRuleEngine, WritesItemsWithEveryKeyInOrder) {
  const std::string file =
      seed("w\\one.bin", 7,
           std::chrono::time_point_cast<FileTime::duration>(
               std::chrono::sys_days(std::chrono::year(2024) / 1 / 2) + 3h + 4min + 5s));
  ScanSpec spec;
  spec.paths = {plain("%SCANROOT%\\w")};
  const ScanResult result = run(spec);
  ASSERT_EQ(result.items.size(), 1u);
  const ScanItem& item = result.items[0];
  // Each backslash in the path is doubled, as JSON requires, so the expected text can be compared
  // byte for byte.
  std::string path_json;
  for (char c : file) path_json += c == '\\' ? std::string("\\\\") : std::string(1, c);
  // The id and the access time differ from run to run and are taken from the item. Everything else
  // is fixed, including the keys without a value, which are written as null or {} and not left
  // out.
  EXPECT_EQ(wire::encode(item),
            "{\"id\":\"" + item.id + "\",\"path\":\"" + path_json + "\",\"size\":7," +
                "\"last_accessed\":\"" + wire::format_time_z(*item.last_accessed) + "\"," +
                "\"last_modified\":\"2024-01-02T03:04:05Z\",\"group\":\"W\"," +
                "\"group_icon\":null,\"kind\":\"file\",\"value_name\":null,\"meta\":{}}");
  // The start and the end are checked apart, with the elapsed time taken from the result, because
  // it varies between runs.
  EXPECT_TRUE(wire::encode(result).starts_with(
      "{\"module_id\":\"test-files\",\"module_name\":\"Test files\",\"items\":[{"));
  EXPECT_TRUE(wire::encode(result).ends_with(
      ",\"total_size\":7,\"elapsed_ms\":" + std::to_string(result.elapsed_ms) + "}"));
}

TEST_F(PathRuleEngine, LeavesOutFilesWhoseContentLivesInTheCloud) {
  const std::string pinned = seed("c\\pinned.bin", 10);
  const std::string offline = seed("c\\offline.bin", 20);
  const std::string hidden = seed("c\\hidden.bin", 30);
  const std::string on_access = seed("c\\on-access.bin", 40);
  const std::string on_open = seed("c\\on-open.bin", 50);
  const std::string both = seed("c\\both.bin", 60);
  const std::string single = seed("single\\on-access.bin", 70);
  // Wraps the present file system and adds attributes to the listed paths. The files must be
  // seeded before this, and their full paths are the keys of the map.
  root_.ctx().fs = std::make_unique<testing::AttributedFileSystem>(
      std::move(root_.ctx().fs),
      std::map<std::string, std::uint32_t>{
          {offline, platform::kAttributeOffline},
          {hidden, platform::kAttributeHidden},
          {on_access, platform::kAttributeRecallOnDataAccess},
          {on_open, platform::kAttributeRecallOnOpen | platform::kAttributeArchive},
          {both, platform::kCloudOnlyAttributes},
          {single, platform::kAttributeRecallOnDataAccess},
      });

  RecordingSink sink;
  ScanResult result;
  {
    ScopedScanProgress progress(sink);
    ScanSpec spec;
    // The second root names a file directly, so the attribute rule must hold for roots as well as
    // for files met on the walk.
    spec.paths = {plain("%SCANROOT%\\c"), plain("%SCANROOT%\\single\\on-access.bin")};
    result = run(spec);
  }
  // Hidden and offline files stay, at 30 and 20 bytes, along with the plain one at 10. The recall
  // attributes are what rule a file out.
  EXPECT_EQ(paths_of(result), (std::vector<std::string>{hidden, offline, pinned}));
  EXPECT_EQ(result.total_size, 60u);
  // Files left out are not counted either, so progress agrees with the result.
  EXPECT_EQ(sink.counted_.size(), 3u);
}

// Counts the looks at single entries below `below`, each of which costs a system call.
class CountedLooks final : public testing::ForwardingFileSystem {
 public:
  // The prefix is stored in lower case and each path is lowered before comparing, so a look is
  // counted however the engine spells the path.
  CountedLooks(std::unique_ptr<platform::FileSystem> inner, std::string below)
      : ForwardingFileSystem(std::move(inner)), below_(ascii_lower(std::move(below))) {}
  Result<platform::FileInfo> lstat(const std::string& p) const override {
    if (ascii_lower(p).starts_with(below_)) ++looks_;
    return inner().lstat(p);
  }
  std::size_t looks() const { return looks_; }

 private:
  std::string below_;
  // Mutable because lstat is const, and atomic so that looks from several threads at once would
  // not be lost.
  mutable std::atomic<std::size_t> looks_{0};
};

// A file that is a reparse point without being a link (deduplicated, say) is not
// offered, as path safety would refuse it; the offer goes by the attributes the walk
// read and looks at no file a second time.
TEST_F(PathRuleEngine, OffersNoReparsePointAndLooksAtNoFileTwice) {
  const std::string plain_file = seed("r\\plain.log", 10);
  const std::string deduplicated = seed("r\\dedup.log", 20);
  const std::string deep = seed("r\\sub\\deep.log", 30);
  // The wrapper takes over the old file system before the context gets its new one, so the context
  // has no file system between this statement and the assignment further down.
  auto attributed = std::make_unique<testing::AttributedFileSystem>(
      std::move(root_.ctx().fs),
      std::map<std::string, std::uint32_t>{{deduplicated, platform::kAttributeReparsePoint}});
  // The counter is the outermost layer, so it sees the engine's own calls. The prefix ends in a
  // backslash, so a look at the root folder itself is not counted.
  auto counted = std::make_unique<CountedLooks>(std::move(attributed), root_.path("r\\"));
  // Taken before ownership moves to the context. The object stays where it is, so the reference
  // holds for as long as the context keeps this file system.
  const CountedLooks& looks = *counted;
  root_.ctx().fs = std::move(counted);

  ScanSpec spec;
  spec.paths = {plain("%SCANROOT%\\r")};
  spec.include = {"*.log"};
  Manifest m = module(spec);
  // run_engine picks the engine from this field, which module leaves at its default.
  m.engine = EngineKind::json;
  const ScanResult result = run_engine(root_.ctx(), m);
  EXPECT_EQ(paths_of(result), (std::vector<std::string>{deep, plain_file}));
  // 30 and 10 bytes. The 20 bytes of the file that is not offered must not remain in the total.
  EXPECT_EQ(result.total_size, 40u);
  EXPECT_EQ(looks.looks(), 0u);
}

// A root that names a file through a link is not offered either.
TEST_F(PathRuleEngine, ARootFileReachedThroughALinkIsNotOffered) {
  const std::string real = seed("real\\file.log", 10);
  std::error_code ec;
  std::filesystem::create_symlink(host_path(root_, real), host_path(root_, root_.path("link.log")),
                                  ec);
  if (ec) GTEST_SKIP() << "this file system cannot make a file link: " << ec.message();
  ScanSpec spec;
  // The link and the file it points to are both given as roots. The file must appear once, under
  // its real path.
  spec.paths = {plain("%SCANROOT%\\link.log"), plain("%SCANROOT%\\real\\file.log")};
  Manifest m = module(spec);
  m.engine = EngineKind::json;
  EXPECT_EQ(paths_of(run_engine(root_.ctx(), m)), std::vector<std::string>{real});
}

// The labels are worked out from the written text alone: variables are not expanded, and none of
// these folders needs to exist.
TEST(PathRuleLabels, LabelsARootByWhereItIs) {
  struct Case {
    std::string written, label;
  } cases[] = {
      {"%LOCALAPPDATA%\\Google\\Chrome\\User Data\\Default\\Cache", "Google Chrome"},
      {"%LOCALAPPDATA%\\Google\\Chrome", "Chrome"},  // no fragment: the last name
      {"%APPDATA%/Code/Cache", "Visual Studio Code"},
      {"%LOCALAPPDATA%\\Microsoft\\Edge\\User Data", "Microsoft Edge"},
      {"%LOCALAPPDATA%\\npm-cache", "Npm Cache"},
      {"%LOCALAPPDATA%", "Other"},
      {"%TEMP%", "Temp Files"},
      {"C:\\Windows\\Temp", "Temp Files"},
      {"C:\\Windows\\Prefetch", "Prefetch"},
      {"C:\\Windows\\SoftwareDistribution\\Download", "Windows Update Cache"},
      {"%LOCALAPPDATA%\\CrashDumps\\..\\WERx", "Error Reports"},
      {"%LOCALAPPDATA%\\Microsoft\\Windows\\Explorer", "Thumbnail Cache"},
      {"%USERPROFILE%\\Downloads", "Downloads"},
      {"~\\Documents", "Documents"},
      {"~\\Music", "Music"},
      {"D:\\Games\\D3DSCache", "D3DSCache"},
      {"D:\\Games\\D3DSCache\\..", "D3DSCache"},
      {"C:\\", "Other"},
      {"", "Other"},
  };
  for (const auto& c : cases) EXPECT_EQ(source_label(c.written), c.label) << c.written;
}

TEST(PathRuleLabels, TitleCasesNamesWordByWord) {
  struct Case {
    std::string name, titled;
  } cases[] = {
      {"npm-cache", "Npm Cache"},
      {"D3DSCache", "D3DSCache"},
      {"a__b", "A  B"},
      {"yarn_cache v2", "Yarn Cache V2"},
      {"\xC3\xA9t\xC3\xA9-\xC3\x9F", "\xC3\x89t\xC3\xA9 SS"},  // full mapping: sharp s to SS
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(title_case_name(c.name), c.titled) << c.name;
}

TEST(PathRuleLabels, NamesTheTypeOfAFileByItsExtension) {
  struct Case {
    std::string name, category;
    // Whether the shared fallback icon is expected, which goes with having no known category.
    bool clip;
  } cases[] = {
      {"movie.MP4", "Video", false},
      {"song.flac", "Audio", false},
      {"a.tar.GZ", "Archive", false},
      {"disk.vhdx", "Disk Image", false},
      {"setup.msi", "Installer", false},
      {"notes.md", "Document", false},
      {"build.log", ".log", true},
      {"x.\xC3\x89T", ".\xC3\x89t", true},  // only ASCII letters are lowered
      {".bashrc", "No extension", true},
      {"..x", ".x", true},
      {"name.", "No extension", true},
      {"Makefile", "No extension", true},
      {"bad.\xFF", "No extension", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extension_category(c.name), c.category) << c.name;
    // Compares two truth values, so a known type that wrongly gets the fallback icon fails as
    // well.
    EXPECT_EQ(extension_icon(c.name) == "\xF0\x9F\x93\x8E", c.clip) << c.name;
  }
  EXPECT_EQ(extension_icon("a.exe"), "\xE2\x9A\x99\xEF\xB8\x8F");
  EXPECT_EQ(extension_icon("a.mp3"), "\xF0\x9F\x8E\xB5");
}

}  // namespace
}  // namespace corvantix
