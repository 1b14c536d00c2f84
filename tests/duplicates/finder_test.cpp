// The duplicate finder on generated trees of the stand-in drive (and of the real disk
// under Wine): root selection, the walk's filters, the stages, hard links, the caps,
// the order of files and groups, and the decoding of its options.
#include "duplicates/finder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "duplicates/finder_fixture.h"
#include "support/fake_volumes.h"
#include "support/forwarding_file_system.h"
#include "wire/json.h"

namespace corvantix::duplicates {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempRoot;
using ::testing::UnorderedElementsAre;

// Scans small generated trees with find_duplicates and checks which files are grouped, in what
// order, and what the visited, hashed and error counts say. Tests write files through the fixture,
// call scan(), which fills in a root and a minimum size, and compare the names that groups()
// renders. Where a real disk cannot give the condition, a test wraps the context's file system
// after writing its files, or passes its own chunk reader. Plain tests check extension matching
// and the decoding of options.
class DuplicateFinder : public ::testing::Test {
 protected:
  std::string write(const std::string& relative, const std::string& content) {
    return root_.write(relative, content);
  }
  std::string path(const std::string& relative) const { return root_.path(relative); }
  // A display path of the root as its name below the root.
  std::string relative(const std::string& shown) const {
    // The separator at the end of the prefix keeps a sibling folder with a longer name from
    // matching. A path outside the root, such as one on N:, is returned whole.
    const std::string prefix = root_.dir() + "\\";
    return shown.starts_with(prefix) ? shown.substr(prefix.size()) : shown;
  }

  // The default minimum would leave out the tiny files used here, so an absent one becomes 1. An
  // explicit 0 is kept, because the test is for absence and not for zero.
  DuplicateScanResult scan(ScanOptions options) {
    if (options.roots.empty()) options.roots = {root_.dir()};
    if (!options.min_size_bytes) options.min_size_bytes = 1;
    return find_duplicates(root_.ctx(), options);
  }

  // Each group as the names of its files, hard links after their file in "(...)".
  std::vector<std::vector<std::string>> groups(const DuplicateScanResult& result) const {
    std::vector<std::vector<std::string>> out;
    for (const DuplicateGroup& g : result.groups) {
      std::vector<std::string> names;
      for (const DuplicateFile& f : g.files) {
        std::string name = relative(f.path);
        // A file a.bin with a hard link b.bin reads "a.bin (b.bin)", so a folded link cannot be
        // mistaken for a copy.
        for (const std::string& link : f.hard_link_paths) name += " (" + relative(link) + ")";
        names.push_back(name);
      }
      out.push_back(names);
    }
    return out;
  }

  // Returns false instead of failing, so that a test can skip itself where links cannot be made.
  // Windows has separate kinds of link for files and folders, hence the flag.
  bool symlink(const std::string& target, const std::string& link, bool folder = false) {
    std::error_code ec;
    if (folder) {
      std::filesystem::create_directory_symlink(host_path(root_, target), host_path(root_, link),
                                                ec);
    } else {
      std::filesystem::create_symlink(host_path(root_, target), host_path(root_, link), ec);
    }
    return !ec;
  }
  void hard_link(const std::string& target, const std::string& link) {
    std::error_code ec;
    std::filesystem::create_hard_link(host_path(root_, target), host_path(root_, link), ec);
    // ASSERT leaves just this helper; the calling test goes on after a failure.
    ASSERT_FALSE(ec) << ec.message();
  }

  TempRoot root_;
};

TEST_F(DuplicateFinder, RootsAreTrimmedResolvedAndNeverOverlap) {
  write("Data\\Photos\\p.bin", "p");
  write("file.txt", "f");
  const std::string data = path("Data");
  const std::string photos = path("Data\\Photos");
  // Each case gives the roots as asked for, those scanned and those refused with their reasons.
  // Dropping a narrower root matters because its files would otherwise be walked twice.
  struct Case {
    const char* label;
    std::vector<std::string> roots;
    std::vector<std::string> scanned;
    std::vector<SkippedRoot> skipped;
  } cases[] = {
      {"a narrower root before a wider one is dropped silently", {photos, data}, {data}, {}},
      {"a narrower root after a wider one is covered",
       {data, photos},
       {data},
       {{photos, "covered by another root"}}},
      {"white space around a root is trimmed", {"  " + data + " \t"}, {data}, {}},
      {"letter case and a trailing separator do not matter",
       {data + "\\", ascii_lower(data)},
       {data},
       {{ascii_lower(data), "covered by another root"}}},
      {"empty and blank entries leave no record", {"", "   "}, {}, {}},
      {"all refused keeps the given order",
       {path("zz-missing"), path("file.txt"), path("aa-missing")},
       {},
       {{path("zz-missing"), "path not found"},
        {path("file.txt"), "not a directory"},
        {path("aa-missing"), "path not found"}}},
      {"with a root scanned the refusals are sorted",
       {path("zz-missing"), data, path("aa-missing")},
       {data},
       {{path("aa-missing"), "path not found"}, {path("zz-missing"), "path not found"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The blank entries still make a non-empty list, so scan() does not put the fixture's root in
    // their place.
    const DuplicateScanResult result = scan({c.roots, 1});
    EXPECT_EQ(result.roots_scanned, c.scanned);
    EXPECT_EQ(result.roots_skipped, c.skipped);
    if (c.scanned.empty()) EXPECT_EQ(result.files_visited, 0u);
  }
}

TEST(DuplicateFinderExtensions, CompareWithoutLeadingDotsOrAsciiCase) {
  // All leading dots go, not just one: "..Gz" becomes "gz".
  const std::vector<std::string> prepared = prepared_extensions({".JPG", "..Gz"});
  EXPECT_THAT(prepared, ElementsAre("jpg", "gz"));
  struct Case {
    const char* name;
    // The part after the last dot counts, so "archive.tar.gz" matches gz. A name whose one dot
    // comes first has no extension: ".jpg" fails while ".hidden.jpg" passes. A byte that is not
    // ASCII is compared as it is and does not match.
    bool matches;
  } cases[] = {
      {"a.jpg", true}, {"B.Jpg", true},          {"c.jpeg", false},     {".jpg", false},
      {"jpg", false},  {"archive.tar.gz", true}, {".hidden.jpg", true}, {"a.j\xffpg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(extension_matches(c.name, prepared), c.matches) << c.name;
}

TEST_F(DuplicateFinder, OnlyTheExtensionsAskedForAreCandidates) {
  for (const char* name : {"a.jpg", "B.Jpg", "c.jpeg", "d.jpeg", ".jpg", "e"}) write(name, "same");
  ScanOptions options;
  options.extensions = std::vector<std::string>{".JPG"};
  const DuplicateScanResult result = scan(options);
  EXPECT_THAT(groups(result), ElementsAre(UnorderedElementsAre("a.jpg", "B.Jpg")));
  // The filter works before the count: four of the six files are not even visited.
  EXPECT_EQ(result.files_visited, 2u);
}

TEST_F(DuplicateFinder, HardLinksToOneFileAreNoGroupButAreFoldedBesideACopy) {
  const std::string content(5000, 'h');
  write("one\\a.bin", content);
  hard_link(path("one\\a.bin"), path("one\\b.bin"));
  // Two names of one file waste no space, so they make no group by themselves.
  EXPECT_THAT(scan({}).groups, IsEmpty());

  write("two\\copy.bin", content);
  const DuplicateScanResult result = scan({});
  ASSERT_EQ(result.groups.size(), 1u);
  const DuplicateGroup& group = result.groups[0];
  EXPECT_EQ(group.files.size(), 2u);
  // The waste is 5000 * (2 - 1); the folded link adds nothing, as deleting it would free nothing.
  EXPECT_EQ(group.redundant_bytes, group.size_each);
  EXPECT_EQ(group.size_each, 5000u);
  EXPECT_EQ(result.files_visited, 3u);
  // Folding does not lower the counts: the link was visited and hashed like the other two names.
  EXPECT_EQ(result.files_hashed, 3u);
  std::vector<std::string> names = groups(result)[0];
  // The order within the group depends on the times of the writes, so the names are sorted before
  // the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("one\\a.bin (one\\b.bin)", "two\\copy.bin"));
}

TEST_F(DuplicateFinder, SymbolicLinksAreNeitherCandidatesNorEntered) {
  write("real\\a.bin", "content");
  write("real\\b.bin", "content");
  // One link leads to a file and one to a folder; following either would list the same content
  // again under another name.
  if (!symlink(path("real\\a.bin"), path("link.bin")) ||
      !symlink(path("real"), path("linked-folder"), true)) {
    GTEST_SKIP() << "this system makes no symbolic links (Wine)";
  }
  const DuplicateScanResult result = scan({});
  EXPECT_THAT(groups(result), ElementsAre(UnorderedElementsAre("real\\a.bin", "real\\b.bin")));
  EXPECT_EQ(result.files_visited, 2u);
}

TEST_F(DuplicateFinder, HiddenFilesOnlyWithIncludeHiddenButHiddenFoldersAlwaysEntered) {
  // The three files differ just in where the dot stands: on the file, on its folder, or nowhere.
  write("a.bin", "same");
  write(".dot.bin", "same");
  write(".folder\\b.bin", "same");
  // A dot name is hidden on the stand-in, as under Wine.
  EXPECT_THAT(groups(scan({})), ElementsAre(UnorderedElementsAre(".folder\\b.bin", "a.bin")));
  ScanOptions with_hidden;
  with_hidden.include_hidden = true;
  EXPECT_THAT(groups(scan(with_hidden)),
              ElementsAre(UnorderedElementsAre(".dot.bin", ".folder\\b.bin", "a.bin")));
}

TEST_F(DuplicateFinder, EqualSizesGroupOnlyWhenTheWholeContentIsEqual) {
  // Large enough to be sampled in three places, which by the offsets in the sampling test start at
  // 0, 117'232 and 234'464. Byte 150'000 lies in the middle sample and byte 100'000 before it, so
  // the second difference shows up only when the whole content is read.
  const std::uint64_t size = 300'000;
  const std::string base(size, 'x');
  std::string inside = base;
  inside[size / 2] = 'y';  // within the middle sample
  std::string outside = base;
  outside[100'000] = 'y';  // between the head and the middle sample
  write("base.bin", base);
  write("inside.bin", inside);
  write("outside.bin", outside);
  const DuplicateScanResult different = scan({});
  EXPECT_THAT(different.groups, IsEmpty());
  // Files of equal size count as hashed even when they end in no group.
  EXPECT_EQ(different.files_hashed, 3u);
  EXPECT_EQ(different.errors, 0u);

  write("copy.bin", base);
  EXPECT_THAT(groups(scan({})), ElementsAre(UnorderedElementsAre("base.bin", "copy.bin")));
}

// Records the offsets of every sample read, per file name.
class RecordingReader final : public FileChunkReader {
 public:
  explicit RecordingReader(const platform::FileSystem& fs) : inner_(port_chunk_reader(fs)) {}
  std::optional<std::string> read_chunk_at(const std::string& p,
                                           std::uint64_t offset) const override {
    // Keyed by the file name without its folder, so two files of one name in different folders
    // would share a list.
    offsets[winpath::file_name(p)].push_back(offset);
    return inner_->read_chunk_at(p, offset);
  }
  bool read_chunks(const std::string& p,
                   const std::function<void(std::string_view)>& piece) const override {
    // Reads of the whole content go straight through and leave no offsets.
    return inner_->read_chunks(p, piece);
  }
  // Mutable because the reader's methods are const and still have to record.
  mutable std::map<std::string, std::vector<std::uint64_t>> offsets;

 private:
  std::unique_ptr<FileChunkReader> inner_;
};

TEST_F(DuplicateFinder, SamplesTheHeadAloneUpTo128KiBThenMiddleAndTailEvenOverlapping) {
  // Above 128 KiB the middle offset is size / 2 - 32'768 and the tail offset is size - 65'536. For
  // 131'073 that gives 32'768 and 65'537, so the middle sample begins inside the head.
  struct Case {
    std::uint64_t size;
    std::vector<std::uint64_t> offsets;
  } cases[] = {
      {131'072, {0}},
      {131'073, {0, 32'768, 65'537}},
      {196'607, {0, 65'535, 131'071}},
  };
  // A size found once would be dropped before sampling, so each size gets two equal files; three
  // sizes then give three groups.
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.size);
    write(name + "-a", std::string(c.size, 's'));
    write(name + "-b", std::string(c.size, 's'));
  }
  RecordingReader reader(*root_.ctx().fs);
  const DuplicateScanResult result = find_duplicates(root_.ctx(), {{root_.dir()}, 1}, reader);
  EXPECT_EQ(result.groups.size(), 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(reader.offsets[std::to_string(c.size) + "-a"], c.offsets);
  }
}

TEST_F(DuplicateFinder, EmptyFilesFormOneGroupOfNothingWithMinimumSizeZero) {
  write("a", "");
  write("b", "");
  write("c", "");
  ScanOptions options;
  // Set explicitly, since scan() would turn an absent minimum into 1 and leave the empty files
  // out.
  options.min_size_bytes = 0;
  const DuplicateScanResult result = scan(options);
  ASSERT_EQ(result.groups.size(), 1u);
  EXPECT_EQ(result.groups[0].files.size(), 3u);
  EXPECT_EQ(result.groups[0].size_each, 0u);
  EXPECT_EQ(result.groups[0].redundant_bytes, 0u);
}

TEST_F(DuplicateFinder, TheDefaultMinimumSizeLeavesSmallFilesOut) {
  write("a", "small");
  write("b", "small");
  // Calls the finder directly, because scan() would replace the default this test is about.
  EXPECT_THAT(find_duplicates(root_.ctx(), {{root_.dir()}}).groups, IsEmpty());
}

TEST_F(DuplicateFinder, AnUnreadableFileIsCountedAndDropped) {
  write("a.bin", "same");
  write("b.bin", "same");
  write("locked.bin", "same");
  // The wrapper goes on after the files are written and takes over the old file system, which it
  // needs for its forwarding.
  root_.ctx().fs = std::make_unique<testing::UnreadableFileSystem>(
      std::move(root_.ctx().fs), std::set<std::string>{"locked.bin"});
  const DuplicateScanResult result = scan({});
  EXPECT_THAT(groups(result), ElementsAre(UnorderedElementsAre("a.bin", "b.bin")));
  EXPECT_EQ(result.errors, 1u);
  // The unreadable file counts as hashed as well as an error: the count is of files tried.
  EXPECT_EQ(result.files_hashed, 3u);
}

// Lists the named entries as a listing whose stat of them failed (their kind alone,
// size and times zero, marked as unread), and their stat fails as it did.
class MetadataLostFileSystem final : public testing::ForwardingFileSystem {
 public:
  MetadataLostFileSystem(std::unique_ptr<platform::FileSystem> inner, std::set<std::string> names)
      : ForwardingFileSystem(std::move(inner)), names_(std::move(names)) {}
  Result<std::vector<platform::DirEntry>> list_dir(const std::string& p) const override {
    auto listed = inner().list_dir(p);
    if (!listed) return listed;
    for (platform::DirEntry& entry : *listed) {
      if (names_.count(entry.name) == 0) continue;
      // A fresh FileInfo has size 0 and would pass for an empty file; the metadata_unread mark is
      // what tells them apart. The kind is kept, as a listing knows it without a stat.
      platform::FileInfo kind_only;
      kind_only.is_dir = entry.info.is_dir;
      kind_only.metadata_unread = true;
      entry.info = kind_only;
    }
    return listed;
  }
  Result<platform::FileInfo> lstat(const std::string& p) const override {
    // The later query has to fail too, or a second look at the entry could still supply the size.
    if (lost(p)) return make_error("Permission denied (os error 13)");
    return inner().lstat(p);
  }
  Result<platform::FileInfo> stat(const std::string& p) const override {
    if (lost(p)) return make_error("Permission denied (os error 13)");
    return inner().stat(p);
  }

 private:
  bool lost(const std::string& p) const { return names_.count(winpath::file_name(p)) != 0; }
  std::set<std::string> names_;
};

TEST_F(DuplicateFinder, AnEntryWhoseMetadataCannotBeTakenIsCountedAndNeverAnEmptyFile) {
  // Two truly empty files stand beside the two lost ones; without the mark all four would form one
  // group of empty files, and the lost ones hold content.
  write("a", "");
  write("b", "");
  write("lost-1", "content");
  write("lost-2", "other content");
  root_.ctx().fs = std::make_unique<MetadataLostFileSystem>(
      std::move(root_.ctx().fs), std::set<std::string>{"lost-1", "lost-2"});
  ScanOptions options;
  options.min_size_bytes = 0;
  const DuplicateScanResult result = scan(options);
  EXPECT_THAT(groups(result), ElementsAre(UnorderedElementsAre("a", "b")));
  EXPECT_EQ(result.errors, 2u);
  // Lost entries are counted as errors and not as visited.
  EXPECT_EQ(result.files_visited, 2u);
  // Counted whatever the size limit, since the size is what could not be read.
  EXPECT_EQ(scan({}).errors, 2u);
}

TEST_F(DuplicateFinder, FilesInCloudSyncedFoldersAreNeverReported) {
  write("OneDrive\\a.bin", "same");
  write("OneDrive\\b.bin", "same");
  write("plain.bin", "same");
  const DuplicateScanResult result = scan({});
  EXPECT_THAT(result.groups, IsEmpty());
  // The synced copies are left out during the walk, which leaves "plain.bin" without a partner
  // although all three files are equal.
  EXPECT_EQ(result.files_visited, 1u);
}

TEST_F(DuplicateFinder, TheFileCapStopsOnlyAtAFurtherEntryAndIsNeverBelow1000) {
  // The numbers start at 10000 so that all names have one length; "g-one-more" sorts after them.
  for (int i = 0; i < 1000; ++i) write("f" + std::to_string(10000 + i), "x");
  ScanOptions options;
  // A limit of 10 is raised to 1000. Reaching it exactly does not set the capped flag; that takes
  // one more file.
  options.max_files = 10;
  const DuplicateScanResult exact = scan(options);
  EXPECT_EQ(exact.files_visited, 1000u);
  EXPECT_FALSE(exact.capped);

  write("g-one-more", "x");
  const DuplicateScanResult over = scan(options);
  EXPECT_EQ(over.files_visited, 1000u);
  EXPECT_TRUE(over.capped);
  ASSERT_EQ(over.groups.size(), 1u);
  EXPECT_EQ(over.groups[0].files.size(), 1000u);
  // The group holds the 1000 visited files of one byte, so the waste is 999 * 1.
  EXPECT_EQ(over.groups[0].redundant_bytes, 999u);
}

TEST_F(DuplicateFinder, FilesAreNewestFirstThenByCreationThenByPathAndGroupsByWaste) {
  for (const char* name : {"old", "new", "same-b", "same-a", "created-late", "pre-1970"}) {
    write(std::string("small\\") + name, "small");
  }
  write("big\\one", "larger content");
  write("big\\two", "larger content");
  // Files with equal content get chosen times here, since times taken from quick writes would be
  // too close together to order them.
  root_.ctx().fs = std::make_unique<testing::TimedFileSystem>(
      std::move(root_.ctx().fs), std::map<std::string, testing::TimedFileSystem::Times>{
                                     {"old", {1'000, 1'000}},
                                     {"new", {3'000, 1'000}},
                                     {"same-a", {2'000, 1'000}},
                                     {"same-b", {2'000, 1'000}},
                                     {"created-late", {2'000, 1'500}},
                                     {"pre-1970", {-5, -5}},
                                 });
  const DuplicateScanResult result = scan({});
  // 3'000 comes first; of the three at 2'000 the later creation wins, then the path puts same-a
  // before same-b. Six files of 5 bytes waste 25 and two of 14 waste 14, so the group of smaller
  // files leads.
  EXPECT_THAT(groups(result),
              ElementsAre(ElementsAre("small\\new", "small\\created-late", "small\\same-a",
                                      "small\\same-b", "small\\old", "small\\pre-1970"),
                          ElementsAre("big\\one", "big\\two")));
  ASSERT_EQ(result.groups.size(), 2u);
  const DuplicateFile& first = result.groups[0].files[0];
  EXPECT_EQ(first.modified, 3'000);
  EXPECT_EQ(first.created, 1'000);
  // A time before 1970 is reported as absent, and such a file sorts last.
  EXPECT_EQ(result.groups[0].files.back().modified, std::nullopt);
  EXPECT_EQ(result.groups[0].redundant_bytes, 25u);
  EXPECT_NE(result.groups[0].group_id, result.groups[1].group_id);
  // 36 characters is the length of a UUID written with its hyphens.
  EXPECT_EQ(result.groups[0].group_id.size(), 36u);
}

#ifndef _WIN32
TEST_F(DuplicateFinder, FilesOnANetworkDriveAreMarked) {
  // N: is a network drive wherever the tests ask (the answers are kept per process).
  root_.ctx().volumes = std::make_unique<testing::FakeVolumes>(
      std::map<char, testing::FakeDrive>{{'C', {}}, {'N', {platform::DriveType::remote}}});
  ASSERT_TRUE(root_.ctx().fs->create_directories("N:\\share"));
  ASSERT_TRUE(root_.ctx().fs->write_file("N:\\share\\a.bin", "same"));
  write("b.bin", "same");
  // One root is on the network and one is local, so the group must be marked as a whole while the
  // mark on each file stays its own.
  const DuplicateScanResult result = scan({{"N:\\share", root_.dir()}});
  ASSERT_EQ(result.groups.size(), 1u);
  EXPECT_TRUE(result.groups[0].any_network);
  std::map<std::string, bool> network;
  for (const DuplicateFile& f : result.groups[0].files) network[relative(f.path)] = f.is_network;
  EXPECT_EQ(network, (std::map<std::string, bool>{{"N:\\share\\a.bin", true}, {"b.bin", false}}));
}
#endif

TEST(DuplicateFinderOptions, DecodeFromAnObjectOrAnArrayOfAllFive) {
  // Absent and null both leave an option unset, which is different from 0. An unknown key may even
  // appear twice.
  struct Case {
    const char* label;
    const char* json;
    ScanOptions options;
  } cases[] = {
      {"object, absent means absent", R"({"roots":["C:\\x"]})", {.roots = {"C:\\x"}}},
      {"null is absent", R"({"roots":[],"minSizeBytes":null,"extensions":null})", {}},
      {"zero stays zero",
       R"({"roots":[],"minSizeBytes":0,"maxFiles":10})",
       {.min_size_bytes = 0, .max_files = 10}},
      {"array form",
       R"([["C:\\x"],0,10,["jpg"],true])",
       {{"C:\\x"}, 0, 10, std::vector<std::string>{"jpg"}, true}},
      {"unknown keys are skipped", R"({"roots":[],"other":1,"other":2})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto decoded = wire::decode_text<ScanOptions>(c.json);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, c.options);
  }
  // Refused are missing or null roots, a negative size, an array with fewer than all five values,
  // a known key given twice, and a bare string.
  for (const char* refused :
       {R"({"minSizeBytes":1})", R"({"roots":null})", R"({"roots":[],"minSizeBytes":-1})",
        R"([["C:\\x"],0,10])", R"({"roots":[],"roots":[]})", R"("C:\\x")"}) {
    EXPECT_FALSE(wire::decode_text<ScanOptions>(refused)) << refused;
  }
}

}  // namespace
}  // namespace corvantix::duplicates
