// The duplicates engine on a private tree whose copies have exact contents and write
// times.
#include "modules/engine_duplicates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "modules/cancel_after.h"
#include "modules/scan_hooks.h"
#include "settings/global_ignore_paths.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using namespace std::chrono_literals;
using platform::FileTime;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempRoot;
using ::testing::UnorderedElementsAre;

// Runs the duplicates engine against real files in a private folder and checks which copies it
// reports, which one it keeps and what it reads to decide. The fixture writes files with chosen
// contents and write times, wraps a rule in a manifest, runs the engine and hands back its result.
// The global ignore list is shared by the whole process, so the fixture empties it when each of
// its tests ends. Further tests take the fingerprint, the hash and the chunk readers alone, with
// readers that serve content from memory. The last one gives the engine a reader that logs its
// reads, to show that files are read in bounded pieces.
const FileTime kBase = std::chrono::time_point_cast<FileTime::duration>(
    std::chrono::sys_days(std::chrono::year(2024) / 3 / 5) + 7h);

using testing::CancelAfter;

// Serves chunks from memory and records every offset asked for.
class RecordingChunks final : public FileChunkReader {
 public:
  explicit RecordingChunks(std::string content) : content_(std::move(content)) {}
  // Ignores the path and notes the offset before it looks at the content, so a request past the
  // end is recorded too. A chunk near the end comes back short, because substr stops at the last
  // byte.
  std::optional<std::string> read_chunk_at(const std::string&,
                                           std::uint64_t offset) const override {
    offsets.push_back(offset);
    // substr throws when the offset is greater than the size. The end of the content is an empty
    // string here, which differs from nullopt, the answer for a file that cannot be read.
    if (offset >= content_.size()) return std::string();
    return content_.substr(offset, kDuplicateChunkBytes);
  }
  bool read_chunks(const std::string&,
                   const std::function<void(std::string_view)>& piece) const override {
    piece(content_);
    return true;
  }
  // Mutable because the reader interface is const. The order of the entries is the order of the
  // calls, and the fingerprint test compares it as such.
  mutable std::vector<std::uint64_t> offsets;

 private:
  std::string content_;
};

class DuplicatesEngine : public ::testing::Test {
 protected:
  // The ignore list outlives the fixture. Left filled, it could hide files from whichever test
  // runs next in the same process.
  ~DuplicatesEngine() override { settings::global_ignore_paths().replace({}); }

  // Returns the full path as written, which is the spelling the tests expect in an item's path and
  // in its keeper.
  std::string seed(const std::string& relative, const std::string& content, FileTime modified) {
    const std::string path = root_.write(relative, content);
    // Writing the file stamps it with the current time, so the chosen time has to be set
    // afterwards. The access time gets the same value.
    Status set = root_.ctx().fs->set_times(path, modified, modified);
    EXPECT_TRUE(set.ok()) << "setting the write time of " << path << ": " << set.error();
    return path;
  }

  // Goes through the overload without a reader, so the engine picks its own way to read the files.
  // The id and name come back in the result.
  ScanResult run(DuplicatesRule rule) {
    Manifest m;
    m.id = "dupes";
    m.name = "Dupes";
    m.engine = EngineKind::duplicates;
    m.duplicates = std::move(rule);
    return run_duplicates_engine(root_.ctx(), m);
  }

  // The minimum of 1 byte matters: a rule without a minimum falls back to 1 MiB, and the files of
  // a few bytes used here would drop out before any comparison.
  static DuplicatesRule rule(std::vector<std::string> paths, std::uint64_t min_size = 1) {
    DuplicatesRule r;
    r.paths = std::move(paths);
    r.min_size_bytes = min_size;
    return r;
  }

  TempRoot root_;
};

TEST_F(DuplicatesEngine, KeepsTheNewestCopyAndReportsTheOthersOldestFirst) {
  const std::string a = seed("t\\a.bin", "same content", kBase - 3h);
  const std::string b = seed("t\\sub\\b.bin", "same content", kBase - 1h);
  const std::string newest = seed("t\\sub\\deep\\c.bin", "same content", kBase);
  // Both texts are 12 bytes long, so size alone cannot tell this file from the three copies. The
  // content has to.
  seed("t\\other.bin", "same size!!!", kBase);  // equal size, other content
  seed("t\\lonely.bin", "nothing like it", kBase);

  // Three equal copies give two items: the one written at kBase stays, and those from three hours
  // and one hour earlier follow, oldest first.
  const ScanResult r = run(rule({root_.path("t")}));
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.items[0].path, a);
  EXPECT_EQ(r.items[1].path, b);
  for (const ScanItem& item : r.items) {
    EXPECT_EQ(item.group, "Duplicate group #1");
    EXPECT_EQ(item.group_icon, "\U0001F46F");
    EXPECT_EQ(item.kind, ItemKind::file);
    EXPECT_EQ(item.size, 12u);
    // The path goes through the JSON writer before it is spliced in, because its backslashes must
    // be escaped for the text to parse.
    EXPECT_EQ(item.meta.get(),
              wire::Json::parse("{\"keeper\":" + wire::dump(wire::Json(newest)) + "}"));
    // The access time stays empty in these items even though seed gave the file one.
    EXPECT_FALSE(item.last_accessed.has_value());
  }
  EXPECT_EQ(r.items[0].last_modified,
            std::chrono::time_point_cast<std::chrono::nanoseconds>(kBase - 3h));
  // Two reported copies of 12 bytes each. The kept copy is not counted, so the total is what
  // removing the items would free.
  EXPECT_EQ(r.total_size, 24u);
  EXPECT_EQ(r.module_id, "dupes");
  EXPECT_EQ(r.module_name, "Dupes");
}

TEST_F(DuplicatesEngine, NeverGroupsFilesThatDifferOnlyOutsideTheSamples) {
  // 300,000 bytes: samples at 0, 117,232 and 234,464, each 65,536 long; the byte at
  // 80,000 lies in none of them.
  std::string content(300'000, 'a');
  // A repeating pattern of 23 letters, so the samples hold varied bytes and not one constant
  // value.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
  std::string changed = content;
  // Flipping the lowest bit is sure to change the byte, whatever letter the pattern put there.
  changed[80'000] ^= 0x01;
  std::string constant_block = content;
  // The zeros fill 70,000 up to 110,000, which lies between the end of the head sample at 65,536
  // and the start of the middle one at 117,232. The samples therefore still equal those of
  // one.bin.
  std::fill(constant_block.begin() + 70'000, constant_block.begin() + 110'000, '\0');
  seed("t\\one.bin", content, kBase - 1h);
  seed("t\\two.bin", changed, kBase);
  seed("t\\three.bin", constant_block, kBase);
  // All three files have the same size and the same samples, so this holds only if the engine goes
  // on to compare the remaining bytes.
  EXPECT_THAT(run(rule({root_.path("t")})).items, IsEmpty());

  // A true copy now joins three files whose samples equal its own. It must be paired with one.bin
  // alone, and as the newest it becomes the keeper.
  const std::string copy = seed("t\\copy.bin", content, kBase + 1h);
  const ScanResult r = run(rule({root_.path("t")}));
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].path, root_.path("t\\one.bin"));
  EXPECT_EQ(r.items[0].meta.get().at("keeper"), copy);
}

// Serves each name's content from memory, in the plain reader's pieces.
class NamedChunks final : public FileChunkReader {
 public:
  explicit NamedChunks(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  std::optional<std::string> read_chunk_at(const std::string& path,
                                           std::uint64_t offset) const override {
    const auto it = files_.find(path);
    // A missing name gives nullopt, so that a comparison can tell a failed read from the end of a
    // file.
    if (it == files_.end()) return std::nullopt;
    if (offset >= it->second.size()) return std::string();
    return it->second.substr(offset, kDuplicateChunkBytes);
  }
  bool read_chunks(const std::string&,
                   const std::function<void(std::string_view)>&) const override {
    // Failing here shows that same_content, which this class inherits, gets its answer from
    // read_chunk_at: equal files must still compare as equal.
    return false;
  }

 private:
  std::map<std::string, std::string> files_;
};

// Two files of equal samples are copies only when every byte is equal, whether the
// samples cover them whole or not; the port reader and the plain one agree.
TEST_F(DuplicatesEngine, APairOfEqualSamplesIsACopyOnlyWhenEveryByteIsEqual) {
  struct Case {
    const char* name;
    std::size_t size;
    std::optional<std::size_t> changed;  // the byte of the second file that differs
  };
  // A file of 131,072 bytes is sampled at the head alone, so byte 100,000 is past the 65,536
  // sampled. At 300,000 bytes the middle sample ends at 182,768 and the tail starts at 234,464, so
  // byte 200,000 falls between them.
  const std::vector<Case> cases = {
      {"small, equal", 5'000, std::nullopt},
      {"head only, equal", 131'072, std::nullopt},
      {"head only, byte past the head sample", 131'072, 100'000},
      {"sampled, equal", 300'000, std::nullopt},
      {"sampled, byte between the samples", 300'000, 80'000},
      {"sampled, byte between the middle and the tail sample", 300'000, 200'000},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    std::string content(c.size, '\0');
    for (std::size_t i = 0; i < c.size; ++i) content[i] = static_cast<char>('a' + i % 19);
    std::string second = content;
    if (c.changed) second[*c.changed] ^= 0x01;
    // Each case gets its own folder. In a shared one, files of equal size from an earlier case
    // would join the groups of a later one.
    const std::string folder = "t" + std::to_string(n);
    const std::string a = seed(folder + "\\a.bin", content, kBase - 1h);
    const std::string b = seed(folder + "\\b.bin", second, kBase);
    const bool copies = !c.changed;
    const ScanResult r = run(rule({root_.path(folder)}));
    // An assertion that stops the test, because the checks below index the first item.
    ASSERT_EQ(r.items.size(), copies ? 1u : 0u);
    if (copies) {
      EXPECT_EQ(r.items[0].path, a);
      EXPECT_EQ(r.items[0].meta.get().at("keeper"), b);
    }
    // The same pair is compared directly through the port's reader. A missing file on either side
    // means not equal, so two unreadable sides can never pass for copies by that route.
    const auto port = port_chunk_reader(*root_.ctx().fs);
    EXPECT_EQ(port->same_content(a, b), copies);
    EXPECT_FALSE(port->same_content(a, root_.path(folder + "\\missing.bin")));
    EXPECT_FALSE(port->same_content(root_.path(folder + "\\missing.bin"), a));
    // The longer file starts with all of the first one. At 131,072 bytes, both give two equal full
    // chunks and then an empty one against "x", so a comparison that stopped at the shorter end
    // would be wrong.
    const NamedChunks plain({{"a", content}, {"b", second}, {"longer", content + "x"}});
    EXPECT_EQ(plain.same_content("a", "b"), copies);
    EXPECT_FALSE(plain.same_content("a", "longer"));
    EXPECT_FALSE(plain.same_content("a", "missing"));
  }
}

TEST_F(DuplicatesEngine, OneFileReachedTwiceIsOneCandidate) {
  const std::string a = seed("t\\sub\\a.bin", "twin", kBase - 1h);
  const std::string b = seed("t\\b.bin", "twin", kBase);
  // The link made below gives this file a second name in the same tree. Two names of one file hold
  // equal bytes but are no pair of copies, so neither may be reported.
  const std::string alone = seed("t\\sub\\alone.bin", "solo", kBase);
  // With an error code the call does not throw, and a file system without hard links skips the
  // test.
  std::error_code ec;
  std::filesystem::create_hard_link(host_path(root_, alone),
                                    host_path(root_, root_.path("t\\link.bin")), ec);
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();

  // Two spellings of one folder: other letter case on Windows, drive Z: on the stand-in.
  const std::string other_spelling =
      root_.host_root().empty()
          ? ascii_upper(root_.path("t"))
          : "Z:" + winpath::to_backslashes(host_path(root_, root_.path("t")).string());

  // The lists cover a root given twice, a root inside another in both orders, and two spellings of
  // one folder. Counting a file once per visit would make it a duplicate of itself.
  const std::vector<std::vector<std::string>> root_lists = {
      {root_.path("t"), root_.path("t")},
      {root_.path("t"), root_.path("t\\sub")},
      {root_.path("t\\sub"), root_.path("t")},
      {root_.path("t"), other_spelling},
  };
  for (const auto& roots : root_lists) {
    SCOPED_TRACE(roots[1]);
    const ScanResult r = run(rule(roots));
    ASSERT_EQ(r.items.size(), 1u);  // a, once; the hard-linked pair is one file
    EXPECT_EQ(r.items[0].path, a);
    EXPECT_EQ(r.items[0].meta.get().at("keeper"), b);
  }
}

TEST_F(DuplicatesEngine, EqualTimesKeepTheCopyWalkedLast) {
  // Both roots name files, so the order of the walk is the order of the rule's paths and does not
  // depend on how a folder is listed.
  const std::string first = seed("x\\first.bin", "same", kBase);
  const std::string second = seed("y\\second.bin", "same", kBase);
  const ScanResult r = run(rule({first, second}));
  ASSERT_EQ(r.items.size(), 1u);
  // Write times cannot decide here. The file taken in later is kept, so swapping the two roots
  // would swap the item and the keeper.
  EXPECT_EQ(r.items[0].path, first);
  EXPECT_EQ(r.items[0].meta.get().at("keeper"), second);
}

TEST_F(DuplicatesEngine, LimitsAndFiltersDecideWhatIsACandidate) {
  // Of the three equal files that may be candidates, b.bin is the newest and is kept, so c.txt and
  // a.bin are what a run without filters reports.
  seed("t\\a.bin", "pair", kBase - 1h);
  seed("t\\sub\\b.bin", "pair", kBase);
  seed("t\\c.txt", "pair", kBase - 2h);
  seed("t\\e1.dat", "", kBase - 1h);
  seed("t\\e2.dat", "", kBase);
  // This file and the next are older than the other copies. If either got past the cloud folder
  // rule or the ignore list, it would show up among the reported names.
  seed("t\\sub\\OneDrive\\cloud.bin", "pair", kBase - 5h);
  seed("t\\ignored\\skip.bin", "pair", kBase - 5h);
  // The path is written in other letter case than the folder on disk, so the match has to
  // disregard case.
  settings::global_ignore_paths().replace(
      settings::normalize_ignore_paths({root_.path("T\\Ignored")}));

  struct Case {
    std::string name;
    std::vector<std::string> include, exclude;
    // Without a value the engine's own default applies, which is not the same as a minimum of 0.
    std::optional<std::uint64_t> min_size;
    std::optional<std::uint32_t> max_files;
    std::vector<std::string> reported;  // file names
  };
  // In "star crosses folders", *.bin must match sub\b.bin too, or a.bin would have no partner. In
  // the row after it, sub\*.bin matches nothing, so c.txt is left alone and nothing is reported. A
  // max_files of 0 admits no file and does not mean unlimited.
  const std::vector<Case> cases = {
      {"every pair", {}, {}, 1, std::nullopt, {"c.txt", "a.bin"}},
      {"star crosses folders", {"*.bin"}, {}, 1, std::nullopt, {"a.bin"}},
      {"backslash is no separator", {"sub\\*.bin", "*.txt"}, {}, 1, std::nullopt, {}},
      {"excluded text", {}, {"*.txt"}, 1, std::nullopt, {"a.bin"}},
      {"invalid include filters nothing", {"[z"}, {}, 1, std::nullopt, {"c.txt", "a.bin"}},
      {"exact minimum stays", {}, {}, 4, std::nullopt, {"c.txt", "a.bin"}},
      {"above every size", {}, {}, 5, std::nullopt, {}},
      {"empty files too", {"*.dat"}, {}, 0, std::nullopt, {"e1.dat"}},
      {"default minimum is 1 MiB", {}, {}, std::nullopt, std::nullopt, {}},
      {"no candidates at all", {}, {}, 0, 0u, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DuplicatesRule r = rule({root_.path("t")});
    r.include = c.include;
    r.exclude = c.exclude;
    r.min_size_bytes = c.min_size;
    r.max_files = c.max_files;
    std::vector<std::string> names;
    for (const ScanItem& item : run(r).items) names.push_back(winpath::file_name(item.path));
    // Compared without order, since these cases are about which files are chosen.
    EXPECT_THAT(names, ::testing::UnorderedElementsAreArray(c.reported));
  }
}

TEST_F(DuplicatesEngine, CandidateLimitAndCancelCutTheWalkNotTheComparison) {
  const std::string a1 = seed("a1.bin", "alpha", kBase - 1h);
  const std::string a2 = seed("a2.bin", "alpha", kBase);
  const std::string b1 = seed("b1.bin", "bravo", kBase - 1h);
  const std::string b2 = seed("b2.bin", "bravo", kBase);
  // Each root is one file, which fixes the order of the walk and so which files come before the
  // limit or the cancel.
  const std::vector<std::string> roots = {a1, a2, b1, b2};

  DuplicatesRule limited = rule(roots);
  // Three candidates are a1, a2 and b1. The first two still form a pair, while b1 has lost its
  // partner and is not reported.
  limited.max_files = 3;
  const ScanResult cut = run(limited);  // b2 is never taken in
  ASSERT_EQ(cut.items.size(), 1u);
  EXPECT_EQ(cut.items[0].path, a1);
  EXPECT_EQ(cut.items[0].meta.get().at("keeper"), a2);

  CancelAfter sink(3);
  // Put in place after the limited run, so that run does not use up any of the sink's allowance.
  ScopedScanProgress scope(sink);
  const ScanResult cancelled = run(rule(roots));
  // The cancel ends the walk, yet the pair already taken in is still compared and reported.
  ASSERT_EQ(cancelled.items.size(), 1u);
  EXPECT_EQ(cancelled.items[0].path, a1);
}

TEST_F(DuplicatesEngine, GroupsAreNumberedInTheOrderTheyAreReported) {
  const std::string a1 = seed("a1.bin", "alpha", kBase - 1h);
  const std::string b1 = seed("b1.bin", "bravo!", kBase - 1h);
  const std::string a2 = seed("a2.bin", "alpha", kBase);
  const std::string b2 = seed("b2.bin", "bravo!", kBase);
  // The roots alternate between the two pairs, so a number cannot come from files of one group
  // standing next to each other.
  const ScanResult r = run(rule({a1, b1, a2, b2}));
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.items[0].group, "Duplicate group #1");
  EXPECT_EQ(r.items[1].group, "Duplicate group #2");
  // Which pair comes first is left open. What is fixed is that the first item belongs to group 1
  // and the second to group 2.
  EXPECT_THAT((std::vector<std::string>{r.items[0].path, r.items[1].path}),
              UnorderedElementsAre(a1, b1));
}

TEST_F(DuplicatesEngine, RootThatIsAFileHasAnEmptyRelativePath) {
  const std::string a = seed("a.bin", "same", kBase - 1h);
  const std::string b = seed("b.bin", "same", kBase);
  DuplicatesRule r = rule({a, b});
  EXPECT_EQ(run(r).items.size(), 1u);
  // The pattern is matched against the path below the root, which is empty when the root is the
  // file itself. *.bin needs at least ".bin", so both files drop out.
  r.include = {"*.bin"};
  EXPECT_THAT(run(r).items, IsEmpty());
}

TEST_F(DuplicatesEngine, NoRuleOrNoRootFindsNothing) {
  // This manifest carries no duplicates rule at all. That gives an empty result and not an error,
  // as does a root that does not exist.
  Manifest m;
  m.id = "dupes";
  EXPECT_THAT(run_duplicates_engine(root_.ctx(), m).items, IsEmpty());
  EXPECT_THAT(run(rule({root_.path("missing")})).items, IsEmpty());
}

TEST(DuplicateFingerprint, SamplesHeadOnlyUpTo128KiBThenMiddleAndTail) {
  struct Case {
    std::uint64_t size;
    std::vector<std::uint64_t> offsets;
  };
  // The tail starts at size minus 65,536 and the middle at half of that, rounded down. For 131,073
  // bytes the tail is at 65,537 and the middle at 32,768, so the samples overlap. An empty file is
  // still asked for once, at 0.
  for (const Case& c : std::vector<Case>{{0, {0}},
                                         {131'072, {0}},
                                         {131'073, {0, 32'768, 65'537}},
                                         {1'000'000, {0, 467'232, 934'464}}}) {
    SCOPED_TRACE(c.size);
    RecordingChunks reader(std::string(c.size, 'q'));
    ASSERT_TRUE(sample_fingerprint(reader, "f", c.size));
    EXPECT_EQ(reader.offsets, c.offsets);
  }
}

TEST(DuplicateFingerprint, IsFnv1aOverTheSamplesInOrder) {
  // Hashing nothing returns the starting value unchanged.
  EXPECT_EQ(fnv1a(kFnvOffsetBasis, ""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a(kFnvOffsetBasis, "a"), 0xaf63dc4c8601ec8cull);
  // The result of one call can be fed into the next, so samples can be hashed one after another
  // without joining them in memory.
  EXPECT_EQ(fnv1a(fnv1a(kFnvOffsetBasis, "foo"), "bar"), fnv1a(kFnvOffsetBasis, "foobar"));
  EXPECT_EQ(fnv1a(kFnvOffsetBasis, "foobar"), 0x85944171f73967e8ull);
}

TEST(DuplicateChunks, PortReaderServesPiecesAtOffsets) {
  TempRoot root;
  // 70,003 bytes in all: one full chunk of 65,536 and a rest of 4,467.
  const std::string file = root.write("f.bin", std::string(70'000, 'z') + "end");
  const auto reader = port_chunk_reader(*root.ctx().fs);
  EXPECT_EQ(reader->read_chunk_at(file, 0)->size(), kDuplicateChunkBytes);
  EXPECT_EQ(*reader->read_chunk_at(file, 70'000), "end");
  // An offset past the end is a successful read of nothing. A missing file, checked next, gives no
  // value at all.
  EXPECT_EQ(*reader->read_chunk_at(file, 80'000), "");
  EXPECT_FALSE(reader->read_chunk_at(root.path("missing"), 0));
  std::string whole;
  std::vector<std::size_t> pieces;
  // Piece sizes are kept next to the joined text, so the test sees both that nothing is lost and
  // that no piece is larger than a chunk.
  EXPECT_TRUE(reader->read_chunks(file, [&](std::string_view p) {
    pieces.push_back(p.size());
    whole += p;
  }));
  EXPECT_THAT(pieces, ElementsAre(65'536u, 4'467u));
  EXPECT_EQ(whole, std::string(70'000, 'z') + "end");
  EXPECT_FALSE(reader->read_chunks(root.path("missing"), [](std::string_view) {}));
}

// Hands on to the stand-in's file system, records every positional read and refuses
// whole-file reads, so an engine that holds a file whole fails here.
class PositionalOnly final : public platform::FileSystem {
 public:
  struct Read {
    std::string path;
    std::uint64_t offset;
    // The size asked for, which can be more than what was left in the file.
    std::size_t size;
  };
  // Held by reference, so the inner file system must outlive this object.
  explicit PositionalOnly(const platform::FileSystem& inner) : inner_(inner) {}

  bool exists(const std::string& p) const override { return inner_.exists(p); }
  Result<platform::FileInfo> stat(const std::string& p) const override { return inner_.stat(p); }
  Result<platform::FileInfo> lstat(const std::string& p) const override { return inner_.lstat(p); }
  Result<std::vector<platform::DirEntry>> list_dir(const std::string& p) const override {
    return inner_.list_dir(p);
  }
  Result<std::string> read_file(const std::string&) const override {
    return make_error("whole reads are refused here");
  }
  // A failed open passes its error on and leaves no entry in the log. A successful one returns a
  // handle that writes to this object's log, so no handle may outlive the object.
  Result<std::unique_ptr<platform::ReadHandle>> open_read(const std::string& p) const override {
    auto inner = inner_.open_read(p);
    if (!inner) return std::move(inner).take_error();
    std::unique_ptr<platform::ReadHandle> h =
        std::make_unique<Recording>(std::move(*inner), p, reads, reads_lock_);
    return h;
  }
  Status write_file(const std::string& p, std::string_view d) const override {
    return inner_.write_file(p, d);
  }
  Status append_file(const std::string& p, std::string_view d) const override {
    return inner_.append_file(p, d);
  }
  Status create_directories(const std::string& p) const override {
    return inner_.create_directories(p);
  }
  Status rename(const std::string& a, const std::string& b) const override {
    return inner_.rename(a, b);
  }
  Status remove_file(const std::string& p) const override { return inner_.remove_file(p); }
  Status remove_empty_dir(const std::string& p) const override {
    return inner_.remove_empty_dir(p);
  }
  Status remove_all(const std::string& p) const override { return inner_.remove_all(p); }
  Result<std::string> canonical(const std::string& p) const override { return inner_.canonical(p); }
  Result<platform::FileIdentity> identity(const std::string& p) const override {
    return inner_.identity(p);
  }
  Status set_times(const std::string& p, FileTime modified, FileTime accessed) const override {
    return inner_.set_times(p, modified, accessed);
  }
  Result<std::string> read_file_no_follow(const std::string& p) const override {
    return inner_.read_file_no_follow(p);
  }
  Status create_new_file(const std::string& p, std::string_view d) const override {
    return inner_.create_new_file(p, d);
  }
  Result<std::string> current_directory() const override { return inner_.current_directory(); }

  // Handles add to it under the lock. The test reads it without the lock, which is sound only
  // after the engine has returned and its reads are over.
  mutable std::vector<Read> reads;

 private:
  // The engine reads files on several workers at once, as it may from the port.
  class Recording final : public platform::ReadHandle {
   public:
    Recording(std::unique_ptr<platform::ReadHandle> inner, std::string path,
              std::vector<Read>& reads, std::mutex& lock)
        : inner_(std::move(inner)), path_(std::move(path)), reads_(reads), lock_(lock) {}
    // Logs the request before carrying it out, so a read that fails is counted as well.
    Result<std::string> read_at(std::uint64_t offset, std::size_t size) const override {
      {
        // The lock covers the log entry alone. Held across the read itself, it would make the
        // workers wait for one another's file access.
        const std::lock_guard<std::mutex> hold(lock_);
        reads_.push_back({path_, offset, size});
      }
      return inner_->read_at(offset, size);
    }
    std::uint64_t size() const override { return inner_->size(); }

   private:
    std::unique_ptr<platform::ReadHandle> inner_;
    std::string path_;
    std::vector<Read>& reads_;
    std::mutex& lock_;
  };

  mutable std::mutex reads_lock_;

  const platform::FileSystem& inner_;
};

TEST_F(DuplicatesEngine, ReadsFilesInSamplesAndPiecesNeverWhole) {
  std::string content(300'000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 241);
  const std::string older = seed("t\\older.bin", content, kBase - 1h);
  const std::string newer = seed("t\\newer.bin", content, kBase);
  std::string tail_differs = content;
  // Differs in its last byte, which the tail sample covers. The file passes the check of the first
  // 4 KiB and is ruled out by its samples.
  tail_differs.back() ^= 0x01;
  const std::string other = seed("t\\other.bin", tail_differs, kBase);
  std::string head_differs = content;
  // Differs in byte 0, so the first small read already sets it apart from the other three files of
  // this size.
  head_differs.front() ^= 0x01;
  const std::string first = seed("t\\first.bin", head_differs, kBase);

  PositionalOnly fs(*root_.ctx().fs);
  Manifest m;
  m.id = "dupes";
  m.engine = EngineKind::duplicates;
  m.duplicates = rule({root_.path("t")});
  const auto reader = port_chunk_reader(fs);
  // The walk uses the context's own file system, while contents go through the recording one. The
  // log therefore holds reads of content and nothing from the walk.
  const ScanResult r = run_duplicates_engine(root_.ctx(), m, *reader);
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].path, older);
  EXPECT_EQ(r.items[0].meta.get().at("keeper"), newer);

  std::map<std::string, std::vector<std::uint64_t>> offsets;
  for (const auto& read : fs.reads) {
    EXPECT_LE(read.size, kDuplicateChunkBytes);
    // Workers may mix the reads of different files in the log. Grouped by path, the offsets of one
    // file keep the order in which they were read.
    offsets[read.path].push_back(read.offset);
  }
  // The first 4 KiB, then samples at the head, the middle and the tail; the copies then
  // in pieces to the end.
  const std::vector<std::uint64_t> samples = {0, 0, 117'232, 234'464};
  EXPECT_EQ(offsets[other], samples);
  // A first 4 KiB like no other's: nothing more is read.
  EXPECT_EQ(offsets[first], std::vector<std::uint64_t>{0});
  for (const auto& read : fs.reads) {
    if (read.path == first) EXPECT_EQ(read.size, 4096u);
  }
  std::vector<std::uint64_t> sampled_then_whole = samples;
  // For 300,000 bytes this adds 0, 65,536, 131,072, 196,608 and 262,144. The last of these pieces
  // holds 37,856 bytes.
  for (std::uint64_t at = 0; at < content.size(); at += kDuplicateChunkBytes) {
    sampled_then_whole.push_back(at);
  }
  sampled_then_whole.push_back(content.size());  // the read that finds the end
  EXPECT_EQ(offsets[older], sampled_then_whole);
  EXPECT_EQ(offsets[newer], sampled_then_whole);
}

}  // namespace
}  // namespace corvantix
