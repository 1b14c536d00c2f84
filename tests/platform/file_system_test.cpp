// Contract of the file-system port, the same in both builds.
#include "platform/file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "platform/os_error_kind.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

using ::testing::EndsWith;

// "<system text> (os error N)". (gtest's regular expressions differ between the builds.)
bool is_os_error_text(const std::string& text) {
  // Searches from the end, so only the last mark counts. A mark at position 0 is refused, as then
  // there is no system text before it.
  const std::string mark = " (os error ";
  size_t at = text.rfind(mark);
  if (at == std::string::npos || at == 0 || text.back() != ')') return false;
  // Takes what stands between the mark and the closing bracket. For "x (os error 2)" the mark
  // begins at 1 and is 11 long, so the length is 14 - 1 - 11 - 1 = 1 and the code is "2".
  std::string code = text.substr(at + mark.size(), text.size() - at - mark.size() - 1);
  return !code.empty() && code.find_first_not_of("0123456789") == std::string::npos;
}

TEST(FileSystemPort, WriteReplacesAndAppendExtends) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string file = root.path("data.bin");
  // The length is given because the string has a zero byte inside, at which a plain C string would
  // end. The line break and the byte 0xFF show that nothing is translated as text.
  std::string binary("a\0b\r\n\xff", 6);

  ASSERT_TRUE(fs.write_file(file, "a much longer first content"));
  // Shorter than what is there, so a write that does not truncate would leave a tail behind.
  ASSERT_TRUE(fs.write_file(file, binary));
  EXPECT_EQ(root.read("data.bin"), binary);

  std::string log = root.path("log.txt");
  ASSERT_TRUE(fs.append_file(log, "one\n"));
  ASSERT_TRUE(fs.append_file(log, "two\n"));
  EXPECT_EQ(root.read("log.txt"), "one\ntwo\n");
}

// Eight threads append to one file through the same port. Each line tells which writer made it and
// fills itself with that writer's letter, so a line mixed from two writers shows up in the checks
// below.
TEST(FileSystemPort, ConcurrentAppendsNeverInterleave) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string log = root.path("shared.log");
  constexpr int kWriters = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kLines; ++i) {
        std::string line = "writer " + std::to_string(w) + " line " + std::to_string(i) + " " +
                           std::string(200, static_cast<char>('a' + w)) + "\n";
        ASSERT_TRUE(fs.append_file(log, line));
      }
    });
  }
  for (auto& t : writers) t.join();

  std::set<std::string> seen;
  for (const auto& line : split_collect(root.read("shared.log"), '\n')) {
    // The piece after the last newline is empty.
    if (line.empty()) continue;
    // "writer W line I " and 200 times the writer's letter.
    ASSERT_GE(line.size(), 200u) << line;
    ASSERT_EQ(line.compare(0, 7, "writer "), 0) << line;
    // A single digit is enough as long as kWriters stays at 10 or below.
    int w = line[7] - '0';
    ASSERT_TRUE(w >= 0 && w < kWriters) << line;
    // The length check above keeps the subtraction from wrapping round on a short line.
    std::string head = line.substr(0, line.size() - 200);
    ASSERT_EQ(head.compare(8, 6, " line "), 0) << line;
    ASSERT_EQ(line.substr(line.size() - 200), std::string(200, static_cast<char>('a' + w))) << line;
    seen.insert(line);
  }
  // 8 writers with 200 lines make 1600. The set merges equal lines, so a lost line lowers the
  // count even if another was written twice.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kLines));
}

TEST(FileSystemPort, RenameReplacesTheTarget) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string from = root.write("new.json.tmp", "new");
  // The target exists already, so a rename that refuses a taken name would fail here.
  std::string to = root.write("new.json", "old");

  ASSERT_TRUE(fs.rename(from, to));
  EXPECT_FALSE(fs.exists(from));
  EXPECT_EQ(root.read("new.json"), "new");
}

TEST(FileSystemPort, RemovesFilesFoldersAndTrees) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string file = root.write("f.txt", "x");
  ASSERT_TRUE(fs.remove_file(file));
  EXPECT_FALSE(fs.exists(file));

  std::string empty = root.path("empty");
  ASSERT_TRUE(fs.create_directories(empty));
  root.write("full\\inner.txt", "x");
  // A folder with content has to be refused and kept; only remove_all may take a tree with it.
  EXPECT_FALSE(fs.remove_empty_dir(root.path("full")));
  ASSERT_TRUE(fs.remove_empty_dir(empty));
  EXPECT_FALSE(fs.exists(empty));

  root.write("tree\\a\\b\\c.txt", "x");
  root.write("tree\\d.txt", "x");
  ASSERT_TRUE(fs.remove_all(root.path("tree")));
  EXPECT_FALSE(fs.exists(root.path("tree")));
}

TEST(FileSystemPort, ListsEntriesWithTheirInfo) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  root.write("five.txt", "12345");
  ASSERT_TRUE(fs.create_directories(root.path("sub")));

  auto entries = fs.list_dir(root.dir());
  ASSERT_TRUE(entries) << entries.error();
  // Just the two entries: the names "." and ".." are not part of a listing.
  ASSERT_EQ(entries->size(), 2u);
  // Looks up by name, since this test expects no particular order.
  auto find = [&](const std::string& name) {
    return std::find_if(entries->begin(), entries->end(),
                        [&](const DirEntry& e) { return e.name == name; });
  };
  auto file = find("five.txt");
  auto dir = find("sub");
  ASSERT_NE(file, entries->end());
  ASSERT_NE(dir, entries->end());
  EXPECT_FALSE(file->info.is_dir);
  EXPECT_EQ(file->info.size, 5u);
  EXPECT_TRUE(dir->info.is_dir);
  EXPECT_FALSE(dir->info.is_symlink);
}

// A listing of kinds has the full listing's names, in its order, and each entry's kind.
TEST(FileSystemPort, AKindsListingHasTheFullListingsNamesOrderAndKinds) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  root.write("five.txt", "12345");
  // A leading dot and a capital letter are names that a filter or a different sort order in one of
  // the two listings would treat differently.
  root.write(".hidden", "");
  root.write("B-upper.txt", "xy");
  ASSERT_TRUE(fs.create_directories(root.path("sub")));
  const bool stand_in = !root.host_root().empty();
  if (stand_in) {
    std::filesystem::create_symlink("five.txt", testing::host_path(root, root.path("link")));
  }

  auto full = fs.list_dir(root.dir());
  auto kinds = fs.list_dir_kinds(root.dir());
  ASSERT_TRUE(full) << full.error();
  ASSERT_TRUE(kinds) << kinds.error();
  ASSERT_EQ(kinds->size(), full->size());
  ASSERT_EQ(full->size(), stand_in ? 5u : 4u);
  // Compared position by position, so the order counts as well as the names. Sizes and times are
  // left out, as a listing of kinds need not give them.
  for (std::size_t i = 0; i < full->size(); ++i) {
    const DirEntry& want = (*full)[i];
    const DirEntry& got = (*kinds)[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.info.is_dir, want.info.is_dir);
    EXPECT_EQ(got.info.is_symlink, want.info.is_symlink);
  }
}

TEST(FileSystemPort, StatGivesSizeAndTimesOfTheWrite) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  // File times are coarser than the clock on some file systems: allow for that.
  auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
  std::string file = root.write("sized.txt", std::string(1234, 'z'));
  auto after = std::chrono::system_clock::now() + std::chrono::seconds(2);

  auto info = fs.stat(file);
  ASSERT_TRUE(info) << info.error();
  EXPECT_FALSE(info->is_dir);
  EXPECT_EQ(info->size, 1234u);
  EXPECT_GE(info->modified, before);
  EXPECT_LE(info->modified, after);
  EXPECT_GE(info->created, before);
  EXPECT_LE(info->created, after);

  // For a plain file lstat and stat have to agree; they differ only for links.
  auto l = fs.lstat(file);
  ASSERT_TRUE(l) << l.error();
  EXPECT_FALSE(l->is_symlink);
  EXPECT_EQ(l->size, 1234u);
}

TEST(FileSystemPort, CreateDirectoriesMakesEveryLevelOnce) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string deep = root.path("a\\b\\c");
  ASSERT_TRUE(fs.create_directories(deep));
  ASSERT_TRUE(fs.create_directories(deep));  // already there: fine
  auto info = fs.stat(deep);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->is_dir);

  std::string file = root.write("plain.txt", "x");
  // A file already has this name, so the call may not report success merely because something
  // exists there. The next check has the file as a level on the way.
  EXPECT_FALSE(fs.create_directories(file));
  EXPECT_FALSE(fs.create_directories(winpath::join(file, "below")));
}

TEST(FileSystemPort, OneFileHasOneIdentityWhateverItsSpelling) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  root.write("Sub\\File.txt", "x");
  root.write("Sub\\Other.txt", "x");

  auto a = fs.identity(root.path("Sub\\File.txt"));
  // The same file by another route: a forward slash, a "." level and other letter case.
  auto b = fs.identity(root.dir() + "/sub/./FILE.TXT");
  auto other = fs.identity(root.path("Sub\\Other.txt"));
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(*a, *b);
  // A neighbour in the same folder must differ, which an identity taken from the folder or volume
  // alone would miss.
  EXPECT_NE(*a, *other);
}

// Each way of reading a file or folder finds it by a spelling of other case, and says
// "not there" for a name that exists in no case.
TEST(FileSystemPort, EveryReadFindsTheEntryWhateverItsCase) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  root.write("Sub\\Deeper\\File.txt", "content");
  // Each function gets a folder and a file, uses the one it needs, and returns true only if the
  // call succeeds and delivers the right content. A failed call therefore reads as false, as the
  // last two checks expect.
  struct Case {
    const char* name;
    std::function<bool(const std::string& folder, const std::string& file)> reads;
  };
  const std::vector<Case> cases = {
      {"stat", [&](auto&, auto& f) { return fs.stat(f) && fs.stat(f)->size == 7; }},
      {"lstat", [&](auto&, auto& f) { return fs.lstat(f) && !fs.lstat(f)->is_dir; }},
      {"identity", [&](auto&, auto& f) { return fs.identity(f).ok(); }},
      {"read_file",
       [&](auto&, auto& f) { return fs.read_file(f) && *fs.read_file(f) == "content"; }},
      {"open_read",
       [&](auto&, auto& f) {
         // Checks that the handle opened by another spelling really reads the file: three bytes
         // from offset 0 of "content" are "con".
         auto h = fs.open_read(f);
         return h && (*h)->read_at(0, 3) && *(*h)->read_at(0, 3) == "con";
       }},
      {"list_dir", [&](auto& d, auto&) { return fs.list_dir(d) && fs.list_dir(d)->size() == 1; }},
      {"list_dir_kinds",
       [&](auto& d, auto&) { return fs.list_dir_kinds(d) && fs.list_dir_kinds(d)->size() == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.reads(root.path("Sub\\Deeper"), root.path("Sub\\Deeper\\File.txt")));
    EXPECT_TRUE(c.reads(root.path("sub\\DEEPER"), root.path("SUB\\deeper\\file.TXT")));
    EXPECT_FALSE(c.reads(root.path("Sub\\Missing"), root.path("Sub\\Deeper\\Missing.txt")));
    // Here a file stands where a folder is needed: listing it must fail, and so must reading a
    // name below it.
    EXPECT_FALSE(
        c.reads(root.path("Sub\\Deeper\\File.txt"), root.path("Sub\\Deeper\\File.txt\\x")));
  }
}

TEST(FileSystemPort, CanonicalGivesTheStoredSpelling) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  root.write("Sub\\File.txt", "x");
  // The root's own path may not be in its stored spelling, so the expected result is built on its
  // canonical form.
  auto base = fs.canonical(root.dir());
  ASSERT_TRUE(base) << base.error();
  EXPECT_TRUE(winpath::is_absolute(*base));

  // Mixes a forward slash, a ".." step and wrong case in both names; the result has none of these
  // left.
  auto c = fs.canonical(root.dir() + "/SUB/../sub/file.TXT");
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(*c, *base + "\\Sub\\File.txt");
  // There is no stored spelling for a missing entry, so the call fails and does not return a
  // cleaned-up guess.
  EXPECT_FALSE(fs.canonical(root.path("missing")));
}

TEST(FileSystemPort, ErrorsCarryTheSystemCode) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string missing = root.path("missing.txt");

  EXPECT_FALSE(fs.exists(missing));
  auto read = fs.read_file(missing);
  ASSERT_FALSE(read);
  // Code 2 means "no such file" on Windows and on Linux alike, so the number itself can be
  // compared in both builds.
  EXPECT_THAT(read.error(), EndsWith(" (os error 2)"));
  auto info = fs.stat(missing);
  ASSERT_FALSE(info);
  EXPECT_THAT(info.error(), EndsWith(" (os error 2)"));
  Status removed = fs.remove_file(missing);
  ASSERT_FALSE(removed);
  EXPECT_THAT(removed.error(), EndsWith(" (os error 2)"));
  Status renamed = fs.rename(missing, root.path("other.txt"));
  ASSERT_FALSE(renamed);
  EXPECT_THAT(renamed.error(), EndsWith(" (os error 2)"));

  // A missing folder on the way: the code differs by platform, the form does not.
  Status written = fs.write_file(root.path("no\\such\\folder.txt"), "x");
  ASSERT_FALSE(written);
  EXPECT_TRUE(is_os_error_text(written.error())) << written.error();
}

// Callers tell a place that is not there from one that cannot be reached by the error's
// code alone, so metadata and the final path must say "not found" for every way a path
// can be missing (the stand-in's other failures: file_system_linux_test.cpp).
TEST(FileSystemPort, StatAndCanonicalSayWhenThePathIsNotThere) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  root.write("file.txt", "x");
  // Three ways of not being there: the last name is missing, a folder on the way is missing, and a
  // file stands where a folder should be. The system may use different codes for them, but all
  // must count as not found.
  for (const std::string& missing :
       {root.path("missing.txt"), root.path("no\\such\\folder"), root.path("file.txt\\below")}) {
    SCOPED_TRACE(missing);
    auto info = fs.stat(missing);
    ASSERT_FALSE(info);
    EXPECT_TRUE(is_not_found_error(info.error())) << info.error();
    auto own = fs.lstat(missing);
    ASSERT_FALSE(own);
    EXPECT_TRUE(is_not_found_error(own.error())) << own.error();
    auto final_path = fs.canonical(missing);
    ASSERT_FALSE(final_path);
    EXPECT_TRUE(is_not_found_error(final_path.error())) << final_path.error();
  }
  // The counterpart: the file used in the third path does exist.
  EXPECT_TRUE(fs.stat(root.path("file.txt")));
  // Any other failure, and a text without a code, is not a missing path.
  EXPECT_FALSE(is_not_found_error("Access is denied. (os error 5)"));
  EXPECT_FALSE(is_not_found_error("no such thing"));
  // The code counts only at the very end of the text; one in the middle is part of some other
  // message.
  EXPECT_FALSE(is_not_found_error("(os error 2) and more"));
  // Text put in front by a caller does not hide the code.
  EXPECT_EQ(os_error_code("open tmp: Access is denied. (os error 5)"), 5);
}

TEST(FileSystemPort, ReadsAtAnyOffsetOfAnOpenFile) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string content(200'000, '\0');
  // The bytes repeat every 251 positions. As 251 is a prime, no power of two is a multiple of it,
  // so data taken from a wrong 4096 or 65536 byte block would not match by chance.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  const std::string file = root.write("big.bin", content);

  auto handle = fs.open_read(file);
  ASSERT_TRUE(handle) << handle.error();
  const ReadHandle& h = **handle;
  EXPECT_EQ(h.size(), content.size());
  // Reading past the end is not an error. From 199'990 only 200'000 - 199'990 = 10 bytes are left,
  // and from the end onwards the result is empty. The offset of five thousand million needs more
  // than 32 bits.
  struct Case {
    std::uint64_t offset;
    std::size_t size;
    std::size_t expected;  // bytes delivered
  };
  for (const Case& c : std::vector<Case>{{0, 65'536, 65'536},
                                         {100'001, 65'536, 65'536},
                                         {199'990, 65'536, 10},
                                         {200'000, 65'536, 0},
                                         {5'000'000'000ull, 16, 0},
                                         {17, 0, 0}}) {
    SCOPED_TRACE(c.offset);
    auto got = h.read_at(c.offset, c.size);
    ASSERT_TRUE(got) << got.error();
    // The offset is limited to the content's size because substr throws when its start lies beyond
    // the end.
    EXPECT_EQ(*got, content.substr(std::min<std::uint64_t>(c.offset, content.size()), c.expected));
  }
}

// The handle stays open through all the steps. On Windows an open file blocks writing, renaming
// and deleting unless it was opened to share them, so a reader must not get in the way of other
// programs. What the handle itself reads afterwards is not checked.
TEST(FileSystemPort, AnOpenReadLetsOthersWriteRenameAndDelete) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  const std::string file = root.write("held.bin", "first content");
  auto handle = fs.open_read(file);
  ASSERT_TRUE(handle) << handle.error();
  EXPECT_TRUE(fs.write_file(file, "other"));
  auto again = fs.read_file(file);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, "other");
  const std::string moved = root.path("moved.bin");
  EXPECT_TRUE(fs.rename(file, moved));
  EXPECT_TRUE(fs.remove_file(moved));
}

TEST(FileSystemPort, OpenReadRefusesWhatIsNoReadableFile) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  auto missing = fs.open_read(root.path("missing.bin"));
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), EndsWith(" (os error 2)"));
  ASSERT_TRUE(fs.create_directories(root.path("folder")));
  // The refusal has to come when opening and not at the first read. Only the form of the message
  // is checked, not its code.
  auto folder = fs.open_read(root.path("folder"));
  ASSERT_FALSE(folder);
  EXPECT_TRUE(is_os_error_text(folder.error())) << folder.error();
}

TEST(FileSystemPort, SetTimesGivesFilesAndFoldersExactTimes) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  using namespace std::chrono;
  // A whole number of 100 ns ticks, the finest step Windows keeps.
  const FileTime modified =
      time_point_cast<FileTime::duration>(sys_days(year(2021) / 6 / 7) + hours(8) + minutes(9) +
                                          seconds(10) + nanoseconds(123'456'700));
  // Differs from the modified time, so a call that swapped the two would be noticed.
  const FileTime accessed = time_point_cast<FileTime::duration>(sys_days(year(2023) / 1 / 2));
  const std::string file = root.write("timed.txt", "x");
  ASSERT_TRUE(fs.create_directories(root.path("timed-folder")));
  // Folders go through the same checks, as they need not be opened in the same way as files.
  for (const std::string& path : {file, root.path("timed-folder")}) {
    SCOPED_TRACE(path);
    Status set = fs.set_times(path, modified, accessed);
    ASSERT_TRUE(set) << set.error();
    auto info = fs.stat(path);
    ASSERT_TRUE(info) << info.error();
    // Compared exactly, without the two seconds of tolerance used for times that the system sets
    // itself.
    EXPECT_EQ(info->modified, modified);
    EXPECT_EQ(info->accessed, accessed);
  }
  Status missing = fs.set_times(root.path("missing.txt"), modified, accessed);
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), EndsWith(" (os error 2)"));
}

TEST(FileSystemPort, AttributesCarryTheWindowsBits) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  const std::string plain = root.write("plain.txt", "x");
  const std::string locked = root.write("locked.txt", "x");
  ASSERT_TRUE(fs.create_directories(root.path("folder")));
  std::error_code ec;
  // Taking away every write permission is what makes the file read-only in both builds: as the
  // attribute on Windows, as the mode bits on the host.
  std::filesystem::permissions(host_path(root, locked),
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove, ec);
  ASSERT_FALSE(ec) << ec.message();

  // Lists bits that must be set and bits that must be clear. Any other bit is ignored, because
  // Windows may add some of its own, such as the archive bit.
  struct Case {
    std::string path;
    std::uint32_t present;
    std::uint32_t absent;
  };
  const std::uint32_t cloud = kCloudOnlyAttributes | kAttributeOffline;
  for (const Case& c : std::vector<Case>{
           {plain, 0, kAttributeDirectory | kAttributeReadOnly | kAttributeReparsePoint | cloud},
           {locked, kAttributeReadOnly, kAttributeDirectory | cloud},
           {root.path("folder"), kAttributeDirectory, kAttributeReparsePoint | cloud}}) {
    SCOPED_TRACE(c.path);
    auto info = fs.stat(c.path);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->attributes & c.present, c.present);
    EXPECT_EQ(info->attributes & c.absent, 0u);
    EXPECT_FALSE(is_cloud_only(*info));
  }
  // A listing tells the same as stat.
  auto listed = fs.list_dir(root.dir());
  ASSERT_TRUE(listed) << listed.error();
  // Callers may use the attributes of a listing without a stat for each entry, so the two sources
  // must agree.
  for (const DirEntry& e : *listed) {
    auto info = fs.stat(winpath::join(root.dir(), e.name));
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(e.info.attributes, info->attributes) << e.name;
  }
  // Gives the write permission back, since Windows refuses to delete a read-only file and the
  // temporary root has to be removed.
  std::filesystem::permissions(host_path(root, locked), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add, ec);

  std::filesystem::create_directory_symlink(host_path(root, root.path("folder")),
                                            host_path(root, root.path("link")), ec);
  // Making a link can need a special right on Windows. Everything above has been checked by then,
  // so only the link part is skipped.
  if (ec) GTEST_SKIP() << "this file system cannot make a folder link: " << ec.message();
  // Asks about the link itself; stat would follow it to the folder.
  auto link = fs.lstat(root.path("link"));
  ASSERT_TRUE(link) << link.error();
  EXPECT_NE(link->attributes & kAttributeReparsePoint, 0u);
}

// The stand-in derives what the host can tell; it has no cloud to report.
TEST(FileSystemPort, StandInDerivesAttributesFromTheHost) {
  testing::TempRoot root;
  if (root.host_root().empty()) GTEST_SKIP() << "real Windows attributes";
  auto& fs = *root.ctx().fs;
  const std::string plain = root.write("plain.txt", "x");
  const std::string dotted = root.write(".dotted", "x");
  ASSERT_TRUE(fs.create_directories(root.path(".dotted-folder")));
  struct Case {
    std::string path;
    std::uint32_t attributes;
  };
  for (const Case& c :
       std::vector<Case>{{plain, kAttributeNormal},
                         {dotted, kAttributeHidden},
                         {root.path(".dotted-folder"), kAttributeDirectory | kAttributeHidden}}) {
    SCOPED_TRACE(c.path);
    auto info = fs.stat(c.path);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->attributes, c.attributes);
  }
}

// Windows marks tags that stand for another name with the bit 0x20000000. It is set in 0xA000000C
// and 0xA0000003, but not in tags that begin with 8 or 9, which mark files whose content is merely
// stored differently. Taking those for links would leave out real files.
TEST(FileSystemPort, OnlyNameSurrogateReparsePointsAreLinks) {
  struct Case {
    const char* label;
    std::uint32_t attributes;
    std::uint32_t tag;
    bool link;
  };
  const std::uint32_t reparse = kAttributeReparsePoint;
  const std::uint32_t folder = kAttributeDirectory | kAttributeReparsePoint;
  // The tag means something only together with the reparse attribute, so the last but one case is
  // no link although its tag is that of a symbolic link.
  const Case cases[] = {
      {"symbolic link", reparse, 0xA000000C, true},
      {"junction (mount point)", folder, 0xA0000003, true},
      {"file compressed by WOF", reparse, 0x80000017, false},
      {"deduplicated file", reparse, 0x80000013, false},
      {"cloud placeholder file", reparse | kAttributeRecallOnDataAccess, 0x9000001A, false},
      {"cloud folder", folder, 0x9000701A, false},
      {"app execution alias", reparse, 0x8000001B, false},
      {"a surrogate tag without the reparse bit", kAttributeNormal, 0xA000000C, false},
      {"no reparse point at all", kAttributeDirectory, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_name_surrogate(c.attributes, c.tag), c.link) << c.label;
  }
}

TEST(FileSystemPort, CurrentDirectoryIsAnAbsolutePathThatExists) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  auto cwd = fs.current_directory();
  ASSERT_TRUE(cwd) << cwd.error();
  ASSERT_GE(cwd->size(), 3u);
  EXPECT_EQ((*cwd)[1], ':') << *cwd;
  EXPECT_EQ((*cwd)[2], '\\') << *cwd;
  auto info = fs.stat(*cwd);
  ASSERT_TRUE(info) << info.error();
  EXPECT_TRUE(info->is_dir);
}

}  // namespace
}  // namespace corvantix::platform
