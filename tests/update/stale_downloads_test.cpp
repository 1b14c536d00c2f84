// The start-up clean-up of earlier runs' download files in the temporary folder.
#include "update/stale_downloads.h"

#include <gtest/gtest.h>

#include <set>

#include "core/winpath.h"
#include "support/temp_root.h"
#include "update/update_server.h"

namespace corvantix::update {
namespace {

class FakeProcessTable final : public platform::ProcessTable {
 public:
  std::optional<bool> is_running(std::uint32_t pid) const override {
    asked.insert(pid);
    if (pid == unknown) return std::nullopt;
    return live.count(pid) > 0;
  }
  std::set<std::uint32_t> live;
  std::uint32_t unknown = 0;
  mutable std::set<std::uint32_t> asked;
};

TEST(StaleUpdateDownloads, RemovesOldFilesAndThoseOfEndedOwners) {
  testing::TempRoot root;
  platform::Context& ctx = root.ctx();
  const std::string temp = root.path("Temp");
  ASSERT_TRUE(ctx.fs->create_directories(temp).ok());
  ctx.folders = std::make_unique<TempFolderAt>(std::move(ctx.folders), temp);
  const auto now = ctx.clock->now();
  const auto hour_ago = now - std::chrono::hours(1);
  const auto two_days_ago = now - std::chrono::hours(48);

  struct Case {
    const char* name;
    platform::FileTime modified;
    bool folder;
    bool stays;
  } cases[] = {
      {"corvantix-update-999999-setup.msi", two_days_ago, false, false},  // old: whatever its owner
      {"corvantix-update-100-setup.msi", hour_ago, false, true},          // young, owner runs
      {"corvantix-update-200-setup.msi", hour_ago, false, false},         // young, owner ended
      {"corvantix-update-+200-x.exe", hour_ago, false, false},            // one plus sign allowed
      {"corvantix-update-300-setup.msi", hour_ago, false, true},          // the system cannot tell
      {"corvantix-update-abc-setup.msi", hour_ago, false, true},          // no owner to ask
      {"corvantix-update-abc-old.msi", two_days_ago, false, false},
      {"corvantix-update-4294967296-x.msi", hour_ago, false, true},   // beyond 32 bits
      {"corvantix-update-200-folder", two_days_ago, true, true},      // folders stay
      {"CORVANTIX-UPDATE-777-setup.msi", two_days_ago, false, true},  // another prefix
      {"corvantix-elev-200.json", two_days_ago, false, true},
  };
  for (const Case& c : cases) {
    const std::string path = winpath::join(temp, c.name);
    if (c.folder) {
      ASSERT_TRUE(ctx.fs->create_directories(path).ok());
    } else {
      ASSERT_TRUE(ctx.fs->write_file(path, "x").ok());
    }
    ASSERT_TRUE(ctx.fs->set_times(path, c.modified, c.modified).ok());
  }
  FakeProcessTable processes;
  processes.live = {100};
  processes.unknown = 300;
  clean_stale_update_downloads(ctx, processes);

  for (const Case& c : cases) {
    EXPECT_EQ(ctx.fs->exists(winpath::join(temp, c.name)), c.stays) << c.name;
  }
  // Old files go without asking; only young owners are looked up.
  EXPECT_EQ(processes.asked, (std::set<std::uint32_t>{100, 200, 300}));
}

}  // namespace
}  // namespace corvantix::update
