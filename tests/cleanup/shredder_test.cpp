// The shredder: pass patterns written in place, one progress call per pass, the file
// deleted at the end; folders, missing paths, read-only files, links and files with
// several names are refused untouched.
#include "cleanup/shredder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "cleanup/cleanup_fixture.h"

namespace corvantix::cleanup {
namespace {

using testing::CleanupRoot;

class Shredder : public ::testing::Test {
 protected:
  Shredder() : overwriter_(platform::make_system_file_overwriter()) {}

  // A file that both the context and the system's overwriter reach.
  std::string make(const std::string& relative, const std::string& content) {
    root_.write(relative, content);
    return root_.process_wide(relative);
  }

  ShredResult shred(const std::string& path, std::uint8_t passes) {
    passes_seen_.clear();
    return shred_path(root_.ctx(), *overwriter_, path, passes,
                      [&](std::uint32_t pass) { passes_seen_.push_back(pass); });
  }

  CleanupRoot root_;
  std::unique_ptr<platform::FileOverwriter> overwriter_;
  std::vector<std::uint32_t> passes_seen_;
};

bool all_bytes(const std::string& content, char value) {
  return content.find_first_not_of(value) == std::string::npos;
}

TEST_F(Shredder, EachPassRewritesTheWholeFileInPlaceThenTheFileIsDeleted) {
  const std::size_t size = kShredChunk * 5 / 2;  // 2.5 MiB: chunks of 1, 1 and 0.5 MiB
  const std::string path = make("secret.bin", std::string(size, 's'));
  const auto before = root_.ctx().fs->identity(path);
  ASSERT_TRUE(before);

  std::vector<std::string> after_pass;
  auto result = shred_path(root_.ctx(), *overwriter_, path, 5, [&](std::uint32_t pass) {
    EXPECT_EQ(root_.ctx().fs->identity(path).value(), *before) << "not in place";
    after_pass.push_back(root_.ctx().fs->read_file(path).value());
    EXPECT_EQ(after_pass.back().size(), size) << pass;
    passes_seen_.push_back(pass);
  });

  EXPECT_EQ(result, (ShredResult{path, true, "Shredded (5 pass)", size}));
  EXPECT_EQ(passes_seen_, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  ASSERT_EQ(after_pass.size(), 5u);
  EXPECT_TRUE(all_bytes(after_pass[0], '\0'));
  EXPECT_TRUE(all_bytes(after_pass[1], '\xFF'));
  EXPECT_FALSE(all_bytes(after_pass[2], after_pass[2][0]));  // pseudo-random
  EXPECT_TRUE(all_bytes(after_pass[3], '\0'));
  EXPECT_TRUE(all_bytes(after_pass[4], '\xFF'));
  EXPECT_FALSE(root_.ctx().fs->exists(path));
}

TEST_F(Shredder, NoPassesOnlyDeletesAndAnEmptyFileStillCountsItsPasses) {
  struct Case {
    std::string content;
    std::uint8_t passes;
    std::vector<std::uint32_t> events;
    std::string message;
  };
  const Case cases[] = {
      {"data", 0, {}, "Shredded (0 pass)"},
      {"", 3, {1, 2, 3}, "Shredded (3 pass)"},
      {"x", 1, {1}, "Shredded (1 pass)"},
  };
  for (const Case& c : cases) {
    const std::string path = make("f" + std::to_string(c.passes) + ".bin", c.content);
    EXPECT_EQ(shred(path, c.passes), (ShredResult{path, true, c.message, c.content.size()}));
    EXPECT_EQ(passes_seen_, c.events);
    EXPECT_FALSE(root_.ctx().fs->exists(path));
  }
}

TEST_F(Shredder, FoldersAndMissingPathsAreRefused) {
  ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("folder")));
  EXPECT_EQ(
      shred(root_.process_wide("folder"), 3),
      (ShredResult{root_.process_wide("folder"), false, "directories not supported (yet)", 0}));
  EXPECT_EQ(shred(root_.process_wide("missing.bin"), 3),
            (ShredResult{root_.process_wide("missing.bin"), false, "file not found", 0}));
  EXPECT_TRUE(passes_seen_.empty());
}

TEST_F(Shredder, AReadOnlyFileIsRefusedUntouched) {
  const std::string path = make("locked.bin", "keep me");
  namespace fs = std::filesystem;
  const fs::path native = root_.native(root_.path("locked.bin"));
  fs::permissions(native, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  const ShredResult result = shred(path, 3);
  fs::permissions(native, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.bytes, 0u);
  EXPECT_NE(result.message.find("(os error "), std::string::npos) << result.message;
  EXPECT_EQ(root_.ctx().fs->read_file(path).value(), "keep me");
}

TEST_F(Shredder, ALinkOrAFileWithSeveralNamesIsRefusedAndNoDataChanges) {
  namespace fs = std::filesystem;
  const std::string target = make("original.txt", "another file's data");
  std::error_code linked;
  fs::create_hard_link(root_.native(root_.path("original.txt")),
                       root_.native(root_.path("second-name.txt")), linked);
  if (linked) GTEST_SKIP() << "hard links cannot be made here: " << linked.message();
  fs::create_symlink(root_.native(root_.path("original.txt")),
                     root_.native(root_.path("shortcut.txt")), linked);
  if (linked) GTEST_SKIP() << "symbolic links cannot be made here: " << linked.message();

  struct Case {
    std::string name, message;
  };
  for (const Case& c : {Case{"second-name.txt", "files with several hard links not supported"},
                        Case{"shortcut.txt", "symlinks and reparse points not supported"}}) {
    const std::string path = root_.process_wide(c.name);
    EXPECT_EQ(shred(path, 3), (ShredResult{path, false, c.message, 0}));
    EXPECT_TRUE(root_.ctx().fs->exists(path));
  }
  EXPECT_EQ(root_.ctx().fs->read_file(target).value(), "another file's data");
  EXPECT_TRUE(passes_seen_.empty());
}

}  // namespace
}  // namespace corvantix::cleanup
