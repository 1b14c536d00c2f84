// Spotlight pictures copied out of a planted content delivery package: the size limit,
// the kind by the first bytes, names, and existing copies that are never replaced.
#include "disk/spotlight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "support/temp_root.h"

namespace corvantix::disk {
namespace {

// The tests plant files in a content delivery package folder below a temporary root, run
// extract_spotlight_assets, and read the target folder back. The fixture's constructor only works
// out the paths and points LOCALAPPDATA at the root; the assets folder first exists once asset or
// the test itself creates it. A test that plants nothing therefore meets a set variable with no
// folder behind it.
const std::string kJpegHead = "\xFF\xD8\xFF\xE0";
const std::string kPngHead = "\x89PNG\r\n\x1A\n";
const std::string kGifHead = "GIF89a";

class Spotlight : public ::testing::Test {
 protected:
  Spotlight() {
    local_ = root_.path("Ann\\Local");
    assets_ = winpath::join_all(local_, "Packages",
                                "Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy",
                                "LocalState", "Assets");
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"LOCALAPPDATA", local_}});
  }
  void asset(const std::string& name, const std::string& head, std::size_t size) {
    std::string content = head;
    // The head counts towards size, so a planted file has exactly the given length; a size below
    // the head's length would cut the head.
    content.resize(size, 'x');
    ASSERT_TRUE(root_.ctx().fs->create_directories(assets_));
    ASSERT_TRUE(root_.ctx().fs->write_file(winpath::join(assets_, name), content));
  }
  std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    // A folder that cannot be listed reads as empty, and sorting frees the comparisons from the
    // listing order.
    for (const auto& e :
         root_.ctx().fs->list_dir(folder).value_or(std::vector<platform::DirEntry>{}))
      out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  }

  testing::TempRoot root_;
  std::string local_;
  std::string assets_;
};

TEST_F(Spotlight, CopiesJpegsAndPngsOfAtLeast200KiBNamedByTheirContent) {
  asset("a1b2", kJpegHead, 204800);
  // One byte under the limit: 200 * 1024 = 204800 is copied, 204799 is not.
  asset("small", kJpegHead, 204799);
  asset("c3d4", kPngHead, 300000);
  asset("gif", kGifHead, 300000);
  // Built by count, because a literal starting with a zero byte would give an empty string.
  asset("data", std::string(4, '\0'), 300000);
  // The new extension is added after the old one rather than replacing it, giving named.bin.jpg.
  asset("named.bin", kJpegHead, 250000);
  ASSERT_TRUE(root_.ctx().fs->create_directories(winpath::join(assets_, "folder")));
  const std::string target = root_.path("Pictures\\Spotlight\\new");

  auto result = extract_spotlight_assets(root_.ctx(), target);

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, (SpotlightExtractResult{3, target}));
  EXPECT_EQ(names(target), (std::vector<std::string>{"a1b2.jpg", "c3d4.png", "named.bin.jpg"}));
  EXPECT_EQ(root_.ctx().fs->read_file(winpath::join(target, "c3d4.png")).value_or("").size(),
            300000u);
  // The sources stay as they were.
  EXPECT_EQ(names(assets_).size(), 7u);
}

TEST_F(Spotlight, ASecondRunCopiesNothingAndLeavesEarlierCopiesAlone) {
  asset("a1b2", kJpegHead, 204800);
  const std::string target = root_.path("Out");
  ASSERT_TRUE(extract_spotlight_assets(root_.ctx(), target));
  // The replacement has another length and no picture head, so the name alone must be what stops
  // the second copy.
  ASSERT_TRUE(root_.ctx().fs->write_file(winpath::join(target, "a1b2.jpg"), "edited by the user"));

  auto again = extract_spotlight_assets(root_.ctx(), target);

  ASSERT_TRUE(again);
  EXPECT_EQ(again->copied, 0u);
  EXPECT_EQ(root_.ctx().fs->read_file(winpath::join(target, "a1b2.jpg")).value_or(""),
            "edited by the user");
}

TEST_F(Spotlight, WithoutThePackageFolderItFailsAndCreatesNoTarget) {
  const std::string target = root_.path("Out");
  auto result = extract_spotlight_assets(root_.ctx(), target);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Spotlight assets folder not found");
  EXPECT_FALSE(root_.ctx().fs->exists(target));

  // The second failure comes earlier: without the variable no folder can be looked for, and the
  // error differs.
  root_.ctx().env =
      std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{});
  auto unset = extract_spotlight_assets(root_.ctx(), target);
  ASSERT_FALSE(unset);
  EXPECT_EQ(unset.error(), "environment variable not found");
}

}  // namespace
}  // namespace corvantix::disk
