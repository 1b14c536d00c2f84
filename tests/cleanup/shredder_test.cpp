// The shredder: pass patterns written in place, one progress call per pass, the file
// deleted at the end; folders, missing paths, read-only files, links and files with
// several names are refused untouched.
#include "cleanup/shredder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "cleanup/cleanup_fixture.h"
#ifdef _WIN32
#include "platform/win32/wine.h"
#endif

namespace corvantix::cleanup {
namespace {

using testing::CleanupRoot;

// Shreds files through the system's overwriter and compares the whole result: path, success flag,
// message and byte count. The progress callback reports the pass number after each pass, which
// lets a test read the file between passes and count them afterwards. Paths go in their
// process-wide form, because the overwriter reaches files directly and not through the context.
// Refused files are also checked for an empty list of passes or for unchanged content.
class Shredder : public ::testing::Test {
 protected:
  Shredder() : overwriter_(platform::make_system_file_overwriter()) {}

  // A file that both the context and the system's overwriter reach.
  std::string make(const std::string& relative, const std::string& content) {
    root_.write(relative, content);
    return root_.process_wide(relative);
  }

  // Clears the list first, so that passes_seen_ describes the latest call alone when a test shreds
  // several files in turn.
  ShredResult shred(const std::string& path, std::uint8_t passes) {
    passes_seen_.clear();
    return shred_path(root_.ctx(), *overwriter_, path, passes,
                      [&](std::uint32_t pass) { passes_seen_.push_back(pass); });
  }

  CleanupRoot root_;
  std::unique_ptr<platform::FileOverwriter> overwriter_;
  std::vector<std::uint32_t> passes_seen_;
};

// Also true for an empty string, so a caller that expects content has to check the size as well.
bool all_bytes(const std::string& content, char value) {
  return content.find_first_not_of(value) == std::string::npos;
}

TEST_F(Shredder, EachPassRewritesTheWholeFileInPlaceThenTheFileIsDeleted) {
  const std::size_t size = kShredChunk * 5 / 2;  // 2.5 MiB: chunks of 1, 1 and 0.5 MiB
  const std::string path = make("secret.bin", std::string(size, 's'));
  // Taken before the first pass, so that a new file put under the same name would be noticed by
  // its different identity.
  const auto before = root_.ctx().fs->identity(path);
  ASSERT_TRUE(before);

  std::vector<std::string> after_pass;
  // The content has to be read inside the callback, because the file no longer exists once
  // shred_path returns.
  auto result = shred_path(root_.ctx(), *overwriter_, path, 5, [&](std::uint32_t pass) {
    EXPECT_EQ(root_.ctx().fs->identity(path).value(), *before) << "not in place";
    after_pass.push_back(root_.ctx().fs->read_file(path).value());
    EXPECT_EQ(after_pass.back().size(), size) << pass;
    passes_seen_.push_back(pass);
  });

  // The byte count is the file's size, counted once and not multiplied by the five passes.
  EXPECT_EQ(result, (ShredResult{path, true, "Shredded (5 pass)", size}));
  EXPECT_EQ(passes_seen_, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  ASSERT_EQ(after_pass.size(), 5u);
  // The patterns repeat after three passes: zeros, 0xFF, pseudo-random, then zeros again for pass
  // 4 and 0xFF for pass 5.
  EXPECT_TRUE(all_bytes(after_pass[0], '\0'));
  EXPECT_TRUE(all_bytes(after_pass[1], '\xFF'));
  // Compares with the pass's own first byte, so any content made of one repeated value would fail.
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
    // The size is reported even when nothing was overwritten: "data" with 0 passes still gives 4
    // bytes.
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
  // A missing file has a fixed text of its own, without the system's error number that a failed
  // open carries.
  EXPECT_EQ(shred(root_.process_wide("missing.bin"), 3),
            (ShredResult{root_.process_wide("missing.bin"), false, "file not found", 0}));
  EXPECT_TRUE(passes_seen_.empty());
}

TEST_F(Shredder, AReadOnlyFileIsRefusedUntouched) {
#ifdef _WIN32
  if (testing::running_under_wine()) {
    GTEST_SKIP() << "Wine run as root opens a read-only file for writing, which Windows refuses";
  }
#endif
  const std::string path = make("locked.bin", "keep me");
  namespace fs = std::filesystem;
  const fs::path native = root_.native(root_.path("locked.bin"));
  // Only read permissions remain, which on Windows sets the file's read-only attribute.
  fs::permissions(native, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  const ShredResult result = shred(path, 3);
  // Write access is given back straight after the call, before any expectation, since Windows
  // refuses to delete a read-only file.
  fs::permissions(native, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.bytes, 0u);
  // The refusal comes from the system, so only the error number's marker is compared and not the
  // wording.
  EXPECT_NE(result.message.find("(os error "), std::string::npos) << result.message;
  EXPECT_EQ(root_.ctx().fs->read_file(path).value(), "keep me");
}

// Writing through a second name or a link would destroy the data of the other name.
TEST_F(Shredder, AFileWithSeveralNamesOrALinkIsRefusedAndNoDataChanges) {
  namespace fs = std::filesystem;
  const std::string target = make("original.txt", "another file's data");
  struct Case {
    std::string name, message;
    bool symbolic;
  };
  const Case cases[] = {
      {"second-name.txt", "files with several hard links not supported", false},
      {"shortcut.txt", "symlinks and reparse points not supported", true},
  };
  std::string not_made;
  for (const Case& c : cases) {
    // With an error code the link calls report failure and do not throw, so one kind of link that
    // cannot be made does not stop the other from being tested.
    std::error_code made;
    const fs::path from = root_.native(root_.path("original.txt"));
    const fs::path to = root_.native(root_.path(c.name));
    if (c.symbolic) {
      fs::create_symlink(from, to, made);
    } else {
      // Both names now lead to the same data and neither is marked as the original, so the number
      // of names is what gives the file away.
      fs::create_hard_link(from, to, made);
    }
    if (made) {  // Wine cannot make symbolic links; Windows needs a privilege for them
      not_made += c.name + ": " + made.message() + "; ";
      continue;
    }
    const std::string path = root_.process_wide(c.name);
    EXPECT_EQ(shred(path, 3), (ShredResult{path, false, c.message, 0}));
    // The refused name must stay too: removing just the link would already be a change.
    EXPECT_TRUE(root_.ctx().fs->exists(path));
    EXPECT_TRUE(passes_seen_.empty());
  }
  EXPECT_EQ(root_.ctx().fs->read_file(target).value(), "another file's data");
  // Skipping returns from the test, so it comes last, after the links that could be made and the
  // target's content have been checked.
  if (!not_made.empty()) GTEST_SKIP() << "links that cannot be made here: " << not_made;
}

}  // namespace
}  // namespace corvantix::cleanup
