// What the Win32 file-system port does beyond the common contract: sharing, long
// paths, links, attributes and the plain form of final paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include "core/winpath.h"
#include "platform/file_system.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"
#include "platform/win32/wine.h"
#include "support/temp_root.h"

namespace corvantix::platform::win32 {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;

// Windows checks sharing both ways: the port's own opens must also allow the reading, writing and
// deleting that the holder already has, or they fail with a sharing violation.
TEST(Win32FileSystem, WorksBesideAnOpenerThatSharesEverything) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  const std::string file = root.write("held.txt", "first");
  // Another program holds the file for reading, writing and deleting, sharing all three.
  UniqueHandle holder(CreateFileW(to_wide(file).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder);

  EXPECT_TRUE(fs.write_file(file, "second"));
  EXPECT_TRUE(fs.append_file(file, "+"));
  auto content = fs.read_file(file);
  ASSERT_TRUE(content) << content.error();
  EXPECT_EQ(*content, "second+");
  const std::string moved = root.path("moved.txt");
  // The handle is still open here. The rename can succeed because the holder shares delete access,
  // which Windows asks for when a file is renamed.
  Status renamed = fs.rename(file, moved);
  EXPECT_TRUE(renamed) << renamed.error();
}

// Both names can be opened like files, so the refusal has to come from a check of what was opened,
// made before any read that could block.
TEST(Win32FileSystem, OpenReadRefusesADeviceOrPipe) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  // A named pipe with no client: reading from it would wait for one.
  UniqueHandle pipe(CreateNamedPipeW(L"\\\\.\\pipe\\corvantix-open-read-test", PIPE_ACCESS_OUTBOUND,
                                     PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
  ASSERT_TRUE(pipe);
  for (const char* device : {"\\\\.\\NUL", "\\\\.\\pipe\\corvantix-open-read-test"}) {
    auto opened = fs.open_read(device);
    ASSERT_FALSE(opened) << device;
    EXPECT_EQ(opened.error(), "not a regular file") << device;
  }
  auto file = fs.open_read(root.write("plain.txt", "text"));
  ASSERT_TRUE(file) << file.error();
  // Asking for 8 bytes of a 4-byte file gives the 4 that exist, not an error.
  EXPECT_EQ(*(*file)->read_at(0, 8), "text");
}

// Runs each basic operation on one path beyond MAX_PATH (260 characters), since each could miss
// the long-path form on its own.
TEST(Win32FileSystem, PathsLongerThanMaxPathWork) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  // Each round adds a separator and 40 letters, so the path grows by 41 until it has at least 400
  // characters. Every single name stays well under the 255 that NTFS allows.
  std::string deep = root.dir();
  while (deep.size() < 400) deep = winpath::join(deep, std::string(40, 'd'));
  const std::string file = winpath::join(deep, "file.txt");

  ASSERT_TRUE(fs.create_directories(deep));
  ASSERT_TRUE(fs.write_file(file, "deep"));
  ASSERT_TRUE(fs.append_file(file, "er"));
  auto content = fs.read_file(file);
  ASSERT_TRUE(content) << content.error();
  EXPECT_EQ(*content, "deeper");
  auto entries = fs.list_dir(deep);
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_THAT(*entries, ElementsAre(Field(&DirEntry::name, "file.txt")));
  auto info = fs.stat(file);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->size, 6u);
  EXPECT_TRUE(fs.rename(file, winpath::join(deep, "renamed.txt")));
  // The removal starts at the topmost of the nested folders, whose own path is shorter, and has to
  // go down past the limit by itself.
  ASSERT_TRUE(fs.remove_all(winpath::join(root.dir(), std::string(40, 'd'))));
  EXPECT_FALSE(fs.exists(deep));
}

TEST(Win32FileSystem, CanonicalOfALongPathIsAPlainDrivePath) {
  if (testing::running_under_wine()) {
    GTEST_SKIP() << "Wine's GetFinalPathNameByHandleW gives no path longer than MAX_PATH";
  }
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  std::string deep = root.dir();
  while (deep.size() < 400) deep = winpath::join(deep, std::string(40, 'c'));
  ASSERT_TRUE(fs.create_directories(deep));
  auto canonical = fs.canonical(deep);
  ASSERT_TRUE(canonical) << canonical.error();
  EXPECT_EQ(canonical->rfind("\\\\?\\", 0), std::string::npos) << *canonical;
  EXPECT_EQ(canonical->substr(1, 2), ":\\") << *canonical;
  EXPECT_GT(canonical->size(), 400u);
}

// Looks up one file in two spellings, the second with other case and a forward slash. Both must
// give the stored name, so canonical paths can be compared as text.
TEST(Win32FileSystem, CanonicalIsAPlainDrivePathInItsStoredSpelling) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  root.write("Sub\\MixedCase.txt", "x");
  auto stored = fs.canonical(root.path("Sub\\MixedCase.txt"));
  ASSERT_TRUE(stored) << stored.error();
  auto other = fs.canonical(root.path("sub/MIXEDCASE.TXT"));
  ASSERT_TRUE(other) << other.error();

  EXPECT_EQ(*other, *stored);
  ASSERT_GE(stored->size(), 3u);
  EXPECT_EQ(stored->substr(1, 2), ":\\") << *stored;
  EXPECT_EQ(winpath::file_name(*stored), "MixedCase.txt");
  EXPECT_EQ(winpath::file_name(winpath::parent(*stored)), "Sub");
}

TEST(Win32FileSystem, HardLinksShareOneIdentity) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  const std::string file = root.write("one.txt", "x");
  // The same content as one.txt, so an identity drawn from content or size would wrongly match it.
  const std::string other = root.write("two.txt", "x");
  const std::string link = root.path("link.txt");
  ASSERT_TRUE(CreateHardLinkW(to_wide(link).c_str(), to_wide(file).c_str(), nullptr));

  // The hard link is a second name for the same file, so a and b must agree while c differs.
  auto a = fs.identity(file), b = fs.identity(link), c = fs.identity(other);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
}

// A recursive delete that followed the link would empty the target folder. The link has to be
// removed as an entry of its own, and keep.txt outside the tree shows whether it was.
TEST(Win32FileSystem, RemoveAllTakesALinkAwayButNotWhatItPointsAt) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  const std::string kept = root.write("target\\keep.txt", "keep");
  ASSERT_TRUE(fs.create_directories(root.path("tree")));
  const std::string link = root.path("tree\\link");
  const DWORD flags = SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2;  // ...ALLOW_UNPRIVILEGED_CREATE
  if (!CreateSymbolicLinkW(to_wide(link).c_str(), to_wide(root.path("target")).c_str(), flags)) {
    GTEST_SKIP() << "directory links cannot be made here (no privilege or developer mode), error "
                 << GetLastError();
  }
  // The call can report success without making anything, so the link itself is looked for before
  // it is relied on.
  if (!fs.exists(link)) GTEST_SKIP() << "CreateSymbolicLinkW made no link (Wine's is a stub)";
  // lstat describes the link and stat the folder behind it, so is_symlink is true in the first and
  // false in the second.
  auto own = fs.lstat(link);
  ASSERT_TRUE(own) << own.error();
  EXPECT_TRUE(own->is_symlink);
  auto followed = fs.stat(link);
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_TRUE(followed->is_dir);
  EXPECT_FALSE(followed->is_symlink);

  ASSERT_TRUE(fs.remove_all(root.path("tree")));
  EXPECT_FALSE(fs.exists(root.path("tree")));
  EXPECT_TRUE(fs.exists(kept));
}

TEST(Win32FileSystem, AttributesAreReportedByStatAndListing) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  const std::string file = root.write("flags.txt", "abc");
  ASSERT_TRUE(SetFileAttributesW(to_wide(file).c_str(), FILE_ATTRIBUTE_HIDDEN |
                                                            FILE_ATTRIBUTE_READONLY |
                                                            FILE_ATTRIBUTE_SYSTEM));
  auto info = fs.lstat(file);
  auto listed = fs.list_dir(root.dir());
  // The attributes are cleared before the first assertion that can leave the test, because Windows
  // by default refuses to delete a read-only file, and the temporary folder still has to be
  // removed.
  SetFileAttributesW(to_wide(file).c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(info) << info.error();
  ASSERT_TRUE(listed) << listed.error();
  // Exactly one entry makes sure that front() below is flags.txt.
  ASSERT_EQ(listed->size(), 1u);
  // Both sources go through the same checks, so a flag that is filled in by only one of them is
  // caught.
  for (const FileInfo& i : {*info, listed->front().info}) {
    EXPECT_TRUE(i.hidden);
    EXPECT_TRUE(i.read_only);
    EXPECT_TRUE(i.system);
    EXPECT_FALSE(i.is_dir);
    EXPECT_EQ(i.size, 3u);
  }
}

// Sets a reparse point of `tag` (not a Microsoft tag, so it carries a GUID) on `path`;
// the Windows error code, 0 on success.
DWORD set_guid_reparse_point(const std::string& path, DWORD tag, bool remove) {
  // Backup semantics are needed to open a folder at all. The reparse flag opens the entry itself;
  // without it Windows would try to resolve the tag, and the point could not be removed again.
  UniqueHandle h(CreateFileW(to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return GetLastError();
  REPARSE_GUID_DATA_BUFFER buffer{};
  buffer.ReparseTag = tag;
  buffer.ReparseGuid = {
      0x6c1e7a31, 0x5b0e, 0x4f0c, {0x9a, 0x4d, 0x2f, 0x6e, 0x11, 0x3b, 0x7c, 0x50}};
  DWORD returned = 0;
  const DWORD code = remove ? FSCTL_DELETE_REPARSE_POINT : FSCTL_SET_REPARSE_POINT;
  // Only the header is sent, since the point carries no data of its own. Deleting takes the same
  // header, and its tag and GUID must match those that were set.
  if (!DeviceIoControl(h.get(), code, &buffer, REPARSE_GUID_DATA_BUFFER_HEADER_SIZE, nullptr, 0,
                       &returned, nullptr)) {
    return GetLastError();
  }
  return 0;
}

// A reparse point counts as a link only when its tag marks it as standing for another name. This
// one must keep its own kind and size, yet still show the reparse attribute.
TEST(Win32FileSystem, AReparsePointThatIsNoNameSurrogateIsTheEntryItself) {
  testing::TempRoot root;
  auto& fs = *root.ctx().fs;
  const std::string folder = root.path("placeholder");
  const std::string file = root.write("compressed.bin", "abc");
  ASSERT_TRUE(fs.create_directories(folder));
  // Tags of a filter of our own: bit 31 (Microsoft) and bit 29 (name surrogate) clear,
  // as with the WOF, deduplication and cloud tags that matter here.
  constexpr DWORD kPlainTag = 0x00000123;
  for (const std::string& path : {folder, file}) {
    if (DWORD e = set_guid_reparse_point(path, kPlainTag, false); e != 0) {
      GTEST_SKIP() << "reparse points cannot be set here, error " << e;
    }
  }
  auto listed = fs.list_dir(root.dir());
  auto own_folder = fs.lstat(folder);
  auto own_file = fs.lstat(file);
  auto followed_file = fs.stat(file);
  // The points are taken off once everything has been read and before any assertion can leave the
  // test, so cleanup meets an ordinary file and folder.
  for (const std::string& path : {folder, file})
    (void)set_guid_reparse_point(path, kPlainTag, true);

  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  for (const DirEntry& entry : *listed) {
    EXPECT_FALSE(entry.info.is_symlink) << entry.name;
    EXPECT_NE(entry.info.attributes & kAttributeReparsePoint, 0u) << entry.name;
    // Holds for both entries: true for the folder named placeholder, false for compressed.bin.
    EXPECT_EQ(entry.info.is_dir, entry.name == "placeholder");
  }
  ASSERT_TRUE(own_folder && own_file) << (own_folder ? own_file.error() : own_folder.error());
  EXPECT_FALSE(own_folder->is_symlink);
  EXPECT_TRUE(own_folder->is_dir);
  EXPECT_FALSE(own_file->is_symlink);
  // A file that is no link is described by itself, not by a target.
  ASSERT_TRUE(followed_file) << followed_file.error();
  EXPECT_FALSE(followed_file->is_symlink);
  EXPECT_EQ(followed_file->size, 3u);
}

TEST(Win32FileSystem, CurrentDirectoryIsTheProcesssOwn) {
  wchar_t buffer[MAX_PATH];
  // On success the count leaves out the closing NUL, so it is the exact length of the view
  // compared below; 0 means failure.
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
  ASSERT_GT(n, 0u);
  testing::TempRoot root;
  auto cwd = root.ctx().fs->current_directory();
  ASSERT_TRUE(cwd) << cwd.error();
  EXPECT_EQ(*cwd, from_wide(std::wstring_view(buffer, n)));
}

}  // namespace
}  // namespace corvantix::platform::win32
