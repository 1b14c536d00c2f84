// Contract of the file-system port, the same in both builds.
#include "platform/file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "core/text.h"
#include "core/winpath.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

using ::testing::EndsWith;

// "<system text> (os error N)". (gtest's regular expressions differ between the builds.)
bool is_os_error_text(const std::string& text) {
  const std::string mark = " (os error ";
  size_t at = text.rfind(mark);
  if (at == std::string::npos || at == 0 || text.back() != ')') return false;
  std::string code = text.substr(at + mark.size(), text.size() - at - mark.size() - 1);
  return !code.empty() && code.find_first_not_of("0123456789") == std::string::npos;
}

TEST(FileSystemPort, WriteReplacesAndAppendExtends) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string file = root.path("data.bin");
  std::string binary("a\0b\r\n\xff", 6);

  ASSERT_TRUE(fs.write_file(file, "a much longer first content"));
  ASSERT_TRUE(fs.write_file(file, binary));
  EXPECT_EQ(root.read("data.bin"), binary);

  std::string log = root.path("log.txt");
  ASSERT_TRUE(fs.append_file(log, "one\n"));
  ASSERT_TRUE(fs.append_file(log, "two\n"));
  EXPECT_EQ(root.read("log.txt"), "one\ntwo\n");
}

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
    if (line.empty()) continue;
    // "writer W line I " and 200 times the writer's letter.
    ASSERT_GE(line.size(), 200u) << line;
    ASSERT_EQ(line.compare(0, 7, "writer "), 0) << line;
    int w = line[7] - '0';
    ASSERT_TRUE(w >= 0 && w < kWriters) << line;
    std::string head = line.substr(0, line.size() - 200);
    ASSERT_EQ(head.compare(8, 6, " line "), 0) << line;
    ASSERT_EQ(line.substr(line.size() - 200), std::string(200, static_cast<char>('a' + w))) << line;
    seen.insert(line);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kLines));
}

TEST(FileSystemPort, RenameReplacesTheTarget) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string from = root.write("new.json.tmp", "new");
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
  ASSERT_EQ(entries->size(), 2u);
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
  EXPECT_FALSE(fs.create_directories(file));
  EXPECT_FALSE(fs.create_directories(winpath::join(file, "below")));
}

TEST(FileSystemPort, OneFileHasOneIdentityWhateverItsSpelling) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  root.write("Sub\\File.txt", "x");
  root.write("Sub\\Other.txt", "x");

  auto a = fs.identity(root.path("Sub\\File.txt"));
  auto b = fs.identity(root.dir() + "/sub/./FILE.TXT");
  auto other = fs.identity(root.path("Sub\\Other.txt"));
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *other);
}

TEST(FileSystemPort, CanonicalGivesTheStoredSpelling) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  root.write("Sub\\File.txt", "x");
  auto base = fs.canonical(root.dir());
  ASSERT_TRUE(base) << base.error();
  EXPECT_TRUE(winpath::is_absolute(*base));

  auto c = fs.canonical(root.dir() + "/SUB/../sub/file.TXT");
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(*c, *base + "\\Sub\\File.txt");
  EXPECT_FALSE(fs.canonical(root.path("missing")));
}

TEST(FileSystemPort, ErrorsCarryTheSystemCode) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string missing = root.path("missing.txt");

  EXPECT_FALSE(fs.exists(missing));
  auto read = fs.read_file(missing);
  ASSERT_FALSE(read);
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

}  // namespace
}  // namespace corvantix::platform
