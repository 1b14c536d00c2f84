// The file-system stand-in where it meets the host: drives, links, case and errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/standin.h"
#include "support/temp_root.h"

namespace corvantix::platform::linux_standin {
namespace {

using ::testing::UnorderedElementsAre;

std::string host_content(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LinuxFileSystem, DriveCIsTheFolderCOfTheRoot) {
  testing::TempRoot root;
  // The host paths expected here are spelled out by hand instead of taken from to_host, so the
  // drive mapping itself is under test.
  ASSERT_TRUE(root.ctx().fs->write_file("C:\\drive-c.txt", "on c"));
  EXPECT_EQ(host_content(root.host_root() + "/C/drive-c.txt"), "on c");
  ASSERT_TRUE(root.ctx().fs->create_directories("D:\\Games"));
  EXPECT_TRUE(std::filesystem::is_directory(root.host_root() + "/D/Games"));
}

TEST(LinuxFileSystem, DriveZIsTheHostRoot) {
  testing::TempRoot root;
  std::ofstream(root.host_root() + "/outside.txt") << "host file";
  // The root given here does not contain the file, so no drive folder can name it and the answer
  // has to be a Z: path. Reading it back through a file system with another root shows that Z:
  // does not depend on the root.
  std::string z = from_host("/nonexistent", root.host_root() + "/outside.txt");
  ASSERT_EQ(z.substr(0, 3), "Z:\\");
  auto read = root.ctx().fs->read_file(z);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, "host file");
}

TEST(LinuxFileSystem, ExistingCaseIsKeptAndFoundWhenSpelledOtherwise) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  root.write("Logs\\App.log", "first\n");
  // The host tells cases apart, so without a lookup that ignores case this append would create a
  // second folder and file beside Logs/App.log.
  ASSERT_TRUE(fs.append_file(root.path("LOGS\\app.LOG"), "second\n"));
  ASSERT_TRUE(fs.write_file(root.path("logs\\new.txt"), "n"));

  auto names = fs.list_dir(root.path("logs"));
  ASSERT_TRUE(names) << names.error();
  std::vector<std::string> listed;
  for (const auto& e : *names) listed.push_back(e.name);
  // Two names prove that both writes went into the one folder; App.log keeps its first spelling,
  // and new.txt the one it was created with.
  EXPECT_THAT(listed, UnorderedElementsAre("App.log", "new.txt"));
  EXPECT_EQ(root.read("Logs\\App.log"), "first\nsecond\n");
}

TEST(LinuxFileSystem, RenameThatOnlyChangesCaseTakesTheNewSpelling) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string from = root.write("readme.txt", "x");
  // Both spellings find the same file, so a rename that takes the target for another, existing
  // file could drop it or leave the name as it was.
  ASSERT_TRUE(fs.rename(from, root.path("README.TXT")));
  auto entries = fs.list_dir(root.dir());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "README.TXT");
}

TEST(LinuxFileSystem, RenameOverAHardLinkOfTheSameFileRemovesTheSource) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string a = root.write("a.txt", "same");
  std::string b = root.path("b.txt");
  ASSERT_EQ(::link(to_host(root.host_root(), a).c_str(), to_host(root.host_root(), b).c_str()), 0);
  ASSERT_TRUE(fs.rename(a, b));
  EXPECT_FALSE(fs.exists(a));
  EXPECT_EQ(root.read("b.txt"), "same");
}

TEST(LinuxFileSystem, HardLinksShareAnIdentity) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string a = root.write("a.txt", "x");
  std::string b = root.path("b.txt");
  ASSERT_EQ(::link(to_host(root.host_root(), a).c_str(), to_host(root.host_root(), b).c_str()), 0);
  auto ia = fs.identity(a);
  auto ib = fs.identity(b);
  ASSERT_TRUE(ia && ib);
  // Two names of one inode must compare equal, though their paths differ.
  EXPECT_EQ(*ia, *ib);
}

TEST(LinuxFileSystem, LinksAreSeenByLstatAndFollowedByStatAndCanonical) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string target = root.write("Target\\data.txt", "12345");
  std::string link = root.path("link");
  ASSERT_EQ(::symlink(to_host(root.host_root(), root.path("Target")).c_str(),
                      to_host(root.host_root(), link).c_str()),
            0);

  auto l = fs.lstat(link);
  ASSERT_TRUE(l) << l.error();
  EXPECT_TRUE(l->is_symlink);
  auto s = fs.stat(link);
  ASSERT_TRUE(s) << s.error();
  // stat describes the folder behind the link, so the link flag is off here while lstat above has
  // it on.
  EXPECT_TRUE(s->is_dir);
  EXPECT_FALSE(s->is_symlink);

  auto listed = fs.list_dir(root.dir());
  ASSERT_TRUE(listed);
  for (const auto& e : *listed) {
    // Listing entries describe the link itself, as lstat does; Target in the same listing must
    // stay unflagged.
    EXPECT_EQ(e.info.is_symlink, e.name == "link") << e.name;
  }

  auto c = fs.canonical(link + "\\DATA.TXT");
  ASSERT_TRUE(c) << c.error();
  // The link is replaced by its target and DATA.TXT by the spelling on disk. The prefix goes
  // through canonical too, since the root's own path may change form.
  EXPECT_EQ(*c, *fs.canonical(root.dir()) + "\\Target\\data.txt");

  // remove_all takes the link away, never what it points at.
  ASSERT_TRUE(fs.remove_all(link));
  EXPECT_TRUE(fs.exists(target));
}

TEST(LinuxFileSystem, AttributesAsWineShowsThem) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string hidden = root.write(".hidden", "x");
  std::string locked = root.write("locked.txt", "x");
  // Mode 0444 has no write bit, which is what read_only reports; hidden comes from the leading dot
  // of the other name.
  ASSERT_EQ(::chmod(to_host(root.host_root(), locked).c_str(), 0444), 0);

  auto h = fs.stat(hidden);
  auto r = fs.stat(locked);
  ASSERT_TRUE(h && r);
  EXPECT_TRUE(h->hidden);
  EXPECT_FALSE(h->read_only);
  EXPECT_TRUE(r->read_only);
  EXPECT_FALSE(r->hidden);
}

TEST(LinuxFileSystem, ErrorTextsAreTheSystemsWithTheirCode) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  auto missing = fs.read_file(root.path("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  std::string file = root.write("file.txt", "x");
  auto listed = fs.list_dir(file);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "Not a directory (os error 20)");
  Status exists = fs.create_directories(file);
  ASSERT_FALSE(exists);
  EXPECT_EQ(exists.error(), "File exists (os error 17)");

  // The explicit length keeps the NUL in the string. Cut off at the NUL, the path would name
  // file.txt, which exists, and the read would succeed on the wrong file.
  auto nul = fs.read_file(file + std::string("\0.txt", 5));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "Invalid argument (os error 22)");
}

TEST(LinuxFileSystem, RemoveAllOfAMissingPathFails) {
  testing::TempRoot root;
  // std::filesystem::remove_all counts a missing path as zero removals without an error, so this
  // failure has to be produced on purpose.
  Status s = root.ctx().fs->remove_all(root.path("missing"));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "No such file or directory (os error 2)");
}

TEST(LinuxFileSystem, MakeContextLaysOutTheWindowsFolders) {
  testing::TempRoot root;
  // Nothing in this test creates these folders; they have to be there as soon as the root is
  // built.
  for (const char* p : {"C/Users", "C/ProgramData", "C/Program Files", "C/Program Files (x86)",
                        "C/Windows/System32"}) {
    EXPECT_TRUE(std::filesystem::is_directory(root.host_root() + "/" + p)) << p;
  }
  auto temp = root.ctx().folders->path(KnownFolder::Temp);
  ASSERT_TRUE(temp);
  EXPECT_TRUE(std::filesystem::is_directory(to_host(root.host_root(), *temp)));
  auto programs = root.ctx().folders->path(KnownFolder::StartMenuPrograms);
  ASSERT_TRUE(programs);
  EXPECT_TRUE(std::filesystem::is_directory(to_host(root.host_root(), *programs)));
}

}  // namespace
}  // namespace corvantix::platform::linux_standin
