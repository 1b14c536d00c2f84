// The three listers: the programs they start and how their answers are merged.
#include "packages/package_listing.h"

#include <gtest/gtest.h>

#include <atomic>

#include "support/temp_root.h"
#include "support/test_paths.h"

namespace corvantix::packages {
namespace {

// A process port that answers one recorded run and keeps each launch request it was given.
class RecordedWinget final : public platform::ProcessLauncher {
 public:
  // The exit code and the text are fixed for the life of the object, so each run gives the same
  // answer.
  RecordedWinget(int exit_code, std::string out) : exit_code_(exit_code), out_(std::move(out)) {}

  Result<platform::ProcessOutput> run(const platform::ProcessSpec& spec) const override {
    // The request is recorded before answering, so a test can check the program and arguments even
    // when the lister then refuses the result.
    specs.push_back(spec);
    // The third field carries text that must not end up in the parsed table.
    return platform::ProcessOutput{exit_code_, out_, "progress on stderr"};
  }
  Result<std::unique_ptr<platform::ChildProcess>> start(const platform::ProcessSpec&,
                                                        platform::LineHandler,
                                                        platform::LineHandler) const override {
    // A lister that took this way instead of run() would get an error and fail its test.
    return make_error("not used");
  }
  Result<std::uint32_t> spawn_detached(const platform::ProcessSpec&) const override {
    return make_error("not used");
  }
  bool kill_tree(std::uint32_t) const override { return false; }
  std::optional<std::string> find_in_path(const std::string& name) const override {
    searched.push_back(name);
    // This answer does not depend on the name asked for, so the name itself has to be checked
    // through the searched list.
    return "C:\\Users\\u\\AppData\\Local\\Microsoft\\WindowsApps\\winget.exe";
  }
  std::string system_program(const std::string& name) const override {
    return "C:\\Windows\\System32\\" + name;
  }

  // Mutable because the port's methods are const and still have to record what they were asked.
  mutable std::vector<platform::ProcessSpec> specs;
  mutable std::vector<std::string> searched;

 private:
  int exit_code_;
  std::string out_;
};

// The same table is served with three exit codes, so the exit code alone decides between a list
// and a failure.
TEST(WingetLister, RunsWingetFromPathAndRefusesAnyExitCodeButZero) {
  const std::string table = testing::read_fixture("packages/winget-upgrade.txt");
  for (int code : {0, 1, -1978335212}) {
    SCOPED_TRACE(code);
    platform::Context ctx;
    auto winget = std::make_unique<RecordedWinget>(code, table);
    // The reference is taken before the pointer moves into the context. Moving a unique_ptr does
    // not move the object, so it stays valid for as long as ctx.processes holds the launcher.
    RecordedWinget& seen = *winget;
    ctx.processes = std::move(winget);
    Result<std::vector<UpgradablePackage>> packages = list_winget_upgrades(ctx);
    // Only a program file: a winget.cmd earlier on PATH would hand the arguments to cmd.
    EXPECT_EQ(seen.searched, std::vector<std::string>{"winget.exe"});
    // Exactly one launch is expected; the check is fatal because specs[0] is read next.
    ASSERT_EQ(seen.specs.size(), 1u);
    EXPECT_EQ(seen.specs[0].program,
              "C:\\Users\\u\\AppData\\Local\\Microsoft\\WindowsApps\\winget.exe");
    EXPECT_EQ(seen.specs[0].args,
              (std::vector<std::string>{"upgrade", "--include-unknown",
                                        "--accept-source-agreements", "--disable-interactivity"}));
    if (code == 0) {
      ASSERT_TRUE(packages);
      // The fixture's six usable rows are spelled out one by one in the WingetTable tests.
      EXPECT_EQ(packages->size(), 6u);
    } else {
      EXPECT_FALSE(packages);  // a full table does not count after a failure
    }
  }
}

// Name and id are equal, and so are source and catalogue, because the merging test looks at just
// the source and the name.
UpgradablePackage named(std::string name, std::string source) {
  return {name, name, "1", "2", source, source, "major"};
}

TEST(PackageListing, JoinsWingetThenScoopThenNpmAndDropsFailedListers) {
  // Counts the listers that have entered so far; it is never lowered.
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  // Each lister waits until all three run at once, so the listing cannot be sequential.
  auto together = [&] {
    const int now = ++running;
    int seen = most.load();
    // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends as soon
    // as another thread has stored a value at least as large as now.
    while (seen < now && !most.compare_exchange_weak(seen, now)) {
    }
    // The deadline keeps a lister from waiting for ever when the others do not arrive.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (most.load() < 3 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  };
  PackageListers listers{
      [&]() -> Result<std::vector<UpgradablePackage>> {
        together();
        return std::vector<UpgradablePackage>{named("Zed", "winget"), named("Ant", "winget")};
      },
      [&]() -> Result<std::vector<UpgradablePackage>> {
        together();
        return make_error("scoop is not installed");
      },
      [&]() -> Result<std::vector<UpgradablePackage>> {
        together();
        return std::vector<UpgradablePackage>{named("Zeta", "npm"), named("alpha", "npm")};
      },
  };
  Result<std::vector<UpgradablePackage>> all = list_upgradable_packages(listers);
  ASSERT_TRUE(all);
  EXPECT_EQ(most.load(), 3);
  std::vector<std::string> order;
  for (const UpgradablePackage& p : *all) order.push_back(p.source + ":" + p.name);
  // The order is winget, scoop, npm, and inside one source the lister's own order: Zed stays
  // before Ant and Zeta before alpha, so nothing is sorted. The failed scoop lister leaves no
  // trace in the result.
  EXPECT_EQ(order, (std::vector<std::string>{"winget:Zed", "winget:Ant", "npm:Zeta", "npm:alpha"}));

  // A lister that throws counts like one that returns an error: the exception must not leave
  // list_upgradable_packages.
  listers.npm = []() -> Result<std::vector<UpgradablePackage>> { throw std::runtime_error("x"); };
  listers.winget =
      listers.scoop = [] { return Result<std::vector<UpgradablePackage>>(make_error("no")); };
  Result<std::vector<UpgradablePackage>> none = list_upgradable_packages(listers);
  // With all three failing the listing still succeeds and is empty, so a caller cannot tell this
  // from having nothing to upgrade.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(PackageListing, IsEmptyWhereNeitherWingetNorPowerShellCanBeStarted) {
  testing::TempRoot root;
  // An installed winget would make the result depend on the machine, so the test steps aside
  // there.
  if (root.ctx().processes->find_in_path("winget.exe")) GTEST_SKIP() << "winget is installed here";
  // The stand-in drive and Wine have no winget and no PowerShell.
  Result<std::vector<UpgradablePackage>> all =
      list_upgradable_packages(system_package_listers(root.ctx()));
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->empty());
}

}  // namespace
}  // namespace corvantix::packages
