// A real entry whose metadata the listing cannot take: a folder that may be listed but
// not searched (read without execute permission), so the name of each entry is known and
// its stat fails. The stand-in marks such entries, and the duplicate finder counts each
// of them in its errors, whatever the entry is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/winpath.h"
#include "duplicates/finder.h"
#include "modules/scan_workers.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

// Root searches every folder; this thread gives that right up for the scope, so a folder
// without search permission is as shut to it as to any other user. Capabilities belong
// to each thread: the rest of the process keeps them.
class WithoutFileRights {
 public:
  WithoutFileRights() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutFileRights() {
    if (dropped_) (void)::syscall(SYS_capset, &header_, saved_);
  }
  WithoutFileRights(const WithoutFileRights&) = delete;
  WithoutFileRights& operator=(const WithoutFileRights&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

class UnreadableEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.write("scan\\open\\a.bin", "same content");
    root_.write("scan\\open\\b.bin", "same content");
    root_.write("scan\\shut\\lost.bin", "same content");
    root_.write("scan\\shut\\sub\\inner.bin", "same content");
    std::filesystem::create_symlink("lost.bin", testing::host_path(root_, shut() + "\\link"));
    // Listed, never searched: each entry's name is known, its stat is refused.
    ASSERT_EQ(::chmod(testing::host_path(root_, shut()).c_str(), 0600), 0);
  }
  void TearDown() override { ::chmod(testing::host_path(root_, shut()).c_str(), 0700); }
  std::string shut() const { return root_.path("scan\\shut"); }

  testing::TempRoot root_;
};

TEST_F(UnreadableEntries, TheListingMarksEachEntryWhoseStatFailed) {
  WithoutFileRights shut_out;
  auto listed = root_.ctx().fs->list_dir(shut());
  ASSERT_TRUE(listed) << listed.error();
  std::map<std::string, std::pair<bool, bool>> seen;  // name: unread, is_dir
  for (const DirEntry& entry : *listed) {
    seen[entry.name] = {entry.info.metadata_unread, entry.info.is_dir};
  }
  EXPECT_EQ(seen,
            (std::map<std::string, std::pair<bool, bool>>{
                {"link", {true, false}}, {"lost.bin", {true, false}}, {"sub", {true, true}}}));
  auto readable = root_.ctx().fs->list_dir(root_.path("scan\\open"));
  ASSERT_TRUE(readable) << readable.error();
  ASSERT_EQ(readable->size(), 2u);
  for (const DirEntry& entry : *readable) EXPECT_FALSE(entry.info.metadata_unread) << entry.name;
}

TEST_F(UnreadableEntries, TheDuplicateFinderCountsEveryOneOfThemInErrors) {
  WithoutFileRights shut_out;
  // The rights are dropped for this thread alone, so the walk must list here too.
  ScopedScanWorkers one_thread(1);
  duplicates::ScanOptions options;
  options.roots = {root_.path("scan")};
  options.min_size_bytes = 0;
  const duplicates::DuplicateScanResult result = duplicates::find_duplicates(root_.ctx(), options);
  ASSERT_EQ(result.groups.size(), 1u);
  std::vector<std::string> paths;
  for (const duplicates::DuplicateFile& file : result.groups[0].files) paths.push_back(file.path);
  EXPECT_THAT(paths, ::testing::UnorderedElementsAre(root_.path("scan\\open\\a.bin"),
                                                     root_.path("scan\\open\\b.bin")));
  // The file, the folder and the link of the shut folder: one each.
  EXPECT_EQ(result.errors, 3u);
  EXPECT_EQ(result.files_visited, 2u);
}

}  // namespace
}  // namespace corvantix::platform
