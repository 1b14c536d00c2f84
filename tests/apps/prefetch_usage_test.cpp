// Program usage from the Prefetch folder's names and times: the loose name rule, the
// grouping of one executable's files and the second-precision UTC texts, newest first.
#include "apps/prefetch_usage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "common/fake_ports.h"
#include "support/temp_root.h"

namespace corvantix::apps {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PrefetchUsage : public ::testing::Test {
 protected:
  PrefetchUsage() {
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"WINDIR", root_.path("Windows")}});
  }
  void prefetch(const std::string& name, std::int64_t unix_seconds) {
    const std::string p = root_.write("Windows\\Prefetch\\" + name, "");
    const platform::FileTime at{std::chrono::seconds(unix_seconds)};
    ASSERT_TRUE(root_.ctx().fs->set_times(p, at, at).ok());
  }

  testing::TempRoot root_;
};

TEST_F(PrefetchUsage, GroupsByTheTextBeforeTheLastDashNewestFirst) {
  prefetch("Foo.pf", 1700000900);                  // no dash: skipped
  prefetch("a-b.PF", 1700000100);                  // any case of ".pf"
  prefetch("CHROME.EXE-1A2B3C4D.pf", 1700000200);  // key is the executable's name
  prefetch("CHROME.EXE-99999999.pf", 1700000500);  // another folder, later
  prefetch("NTOSBOOT-B00DFAAD.pf", 1709622489);    // 2024-03-05T07:08:09Z
  prefetch("OLD.EXE-00000001.pf", -86400);         // before 1970
  prefetch("Layout.ini", 1700000900);
  prefetch("MY-TOOL.EXE-0000ABCD.pf", 1700000300);  // the last dash counts
  EXPECT_THAT(read_prefetch_usage(root_.ctx()),
              ElementsAre(AppUsage{"ntosboot", "2024-03-05T07:08:09Z", 1},
                          AppUsage{"chrome.exe", "2023-11-14T22:21:40Z", 2},
                          AppUsage{"my-tool.exe", "2023-11-14T22:18:20Z", 1},
                          AppUsage{"a", "2023-11-14T22:15:00Z", 1},
                          AppUsage{"old.exe", "1970-01-01T00:00:00Z", 1}));
}

TEST_F(PrefetchUsage, KeysAreUnicodeLowerCase) {
  prefetch("ÉDITEUR.EXE-12345678.pf", 1700000000);
  EXPECT_THAT(read_prefetch_usage(root_.ctx()),
              ElementsAre(AppUsage{"éditeur.exe", "2023-11-14T22:13:20Z", 1}));
}

TEST_F(PrefetchUsage, AFolderThatCannotBeListedGivesNothing) {
  EXPECT_THAT(read_prefetch_usage(root_.ctx()), IsEmpty());
}

}  // namespace
}  // namespace corvantix::apps
