// Programs not used for a while: the threshold held to 7..365 days, the cutoff itself,
// the Microsoft Corporation rule, the two last-use sources (the main executable in the
// launch history, by path or by file name, and the packaged-app ids) and the order.
#include "apps/unused_apps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "apps/apps_fixture.h"
#include "common/fake_ports.h"

namespace corvantix::apps {
namespace {

using platform::RegistryHive;
using ::testing::ElementsAreArray;

// Asks find_unused_apps for its list at chosen moments and checks who is on it, in what order and
// with which texts. SetUp combines entries from a .reg file with two programs whose icons point at
// real files in the temporary folder. find() installs a fixed clock before it makes the call, and
// names() reduces the result to the names. Every moment is counted from kBase, which makes it
// possible to test both sides of the cutoff one second apart.
constexpr std::int64_t kBase = 1'700'000'000;  // Paint Studio's last run
constexpr std::int64_t kSecondsPerDay = 86'400;

class UnusedApps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(registry_.test().load_fixture("apps_unused.reg").ok());
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"ProgramFiles", root_.path("Program Files")}});
    // Found through their icons; Brush Pro ran from another folder than its own.
    add("PaintStudio", "Paint Studio", root_.write("Program Files\\Paint\\paint.exe", "MZ"));
    add("BrushPro", "Brush Pro", root_.write("Other\\brush.exe", "MZ"));
  }
  // Writes the least an entry needs to be listed: a name and an uninstall command, plus the icon
  // that leads to the program file. The ",0" is the usual icon index after the path, which has to
  // be cut off before the path can be matched.
  void add(const std::string& subkey, const std::string& name, const std::string& icon) {
    const std::string key = registry_.test().key("HKLM") + "\\" + subkey;
    const auto& reg = registry_.registry();
    ASSERT_TRUE(reg.create_key(RegistryHive::current_user, key).ok());
    for (const auto& [value, text] : std::map<std::string, std::string>{
             {"DisplayName", name}, {"DisplayIcon", icon + ",0"}, {"UninstallString", "x.exe"}}) {
      ASSERT_TRUE(
          reg.set_value(RegistryHive::current_user, key, platform::registry_text_value(value, text))
              .ok());
    }
  }
  // Replaces the clock on each call, so one test can ask about several moments. `now` is in
  // seconds since the Unix epoch.
  std::vector<UnusedApp> find(std::uint32_t threshold, std::int64_t now) {
    root_.ctx().clock =
        std::make_unique<testing::FixedClock>(platform::TimePoint(std::chrono::seconds(now)));
    return find_unused_apps(root_.ctx(), registry_.registry(), threshold, registry_.sources());
  }
  std::vector<std::string> names(std::uint32_t threshold, std::int64_t now) {
    std::vector<std::string> out;
    for (const UnusedApp& app : find(threshold, now)) out.push_back(app.name);
    return out;
  }

  testing::TempRoot root_;
  // Takes root_ by constructor, so it has to be declared after it.
  testing::AppsRegistry registry_{root_};
};

TEST_F(UnusedApps, TheThresholdIsHeldToSevenAndAYearAndTheCutoffItselfIsRecent) {
  // Never launched first by name; Office Tools (The MICROSOFT Corporation Team) never.
  const std::vector<std::string> unused = {"alpha editor", "Zeta Viewer", "Brush Pro", "Cut Tool"};
  // Paint Studio belongs at the end: programs never launched come first, then those with a last
  // use, the oldest first.
  std::vector<std::string> with_paint = unused;
  with_paint.push_back("Paint Studio");
  // The cutoff is `now` minus the days. At kBase + 7 days it equals kBase, Paint Studio's last
  // use, which still counts as recent; one second later the use lies before it. The clamped rows
  // would change without the limits: 0 days would list Paint Studio in the third row, and 1000
  // days would put the cutoff about 635 days before kBase and leave it out of the last.
  struct Case {
    const char* label;
    std::uint32_t threshold;
    std::int64_t now;
    std::vector<std::string> expected;
  } cases[] = {
      {"last use exactly at the cutoff", 7, kBase + 7 * kSecondsPerDay, unused},
      {"one second before the cutoff", 7, kBase + 7 * kSecondsPerDay + 1, with_paint},
      {"0 counts as 7", 0, kBase + 7 * kSecondsPerDay, unused},
      {"0 counts as 7, a second later", 0, kBase + 7 * kSecondsPerDay + 1, with_paint},
      {"1000 counts as 365", 1000, kBase + 365 * kSecondsPerDay, unused},
      {"1000 counts as 365, a second later", 1000, kBase + 365 * kSecondsPerDay + 1, with_paint},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(names(c.threshold, c.now), ElementsAreArray(c.expected)) << c.label;
  }
}

TEST_F(UnusedApps, RecordsCarryTheLastUseDaysAndReason) {
  const std::vector<UnusedApp> found = find(7, kBase + 7 * kSecondsPerDay + 1);
  // Fatal, because the fixed indexes below would read past the end of a shorter list.
  ASSERT_EQ(found.size(), 5u);
  // Index 1 is the second of the two programs never launched, after "alpha editor".
  const UnusedApp& zeta = found[1];
  EXPECT_EQ(zeta.id, "HKLM::ZetaViewer");
  EXPECT_EQ(zeta.publisher, "Microsoft");  // plain Microsoft is not excluded
  EXPECT_EQ(zeta.last_used_at, std::nullopt);
  EXPECT_EQ(zeta.days_since_used, std::nullopt);
  EXPECT_EQ(zeta.reason, "no recent launches detected");
  EXPECT_EQ(zeta.uninstall_string, "C:\\nowhere\\zeta-uninstall.exe");
  // Days are whole days rounded down. `now` is 7 days and 1 second after kBase, so a use 10 days
  // before kBase is 17 days and 1 second old and counts as 17.
  struct Used {
    std::string name;
    std::int64_t last_used;
    std::int64_t days;
    std::string reason;
  } used[] = {
      {"Brush Pro", kBase - 10 * kSecondsPerDay, 17, "last launched 17 days ago"},  // by file name
      {"Cut Tool", kBase - 5 * kSecondsPerDay, 12, "last launched 12 days ago"},    // by app id
      {"Paint Studio", kBase, 7, "last launched 7 days ago"},                       // by path
  };
  for (std::size_t i = 0; i < std::size(used); ++i) {
    // Skips the two entries without a last use at the front of the list.
    const UnusedApp& app = found[2 + i];
    EXPECT_EQ(app.name, used[i].name);
    EXPECT_EQ(app.last_used_at, used[i].last_used) << used[i].name;
    EXPECT_EQ(app.days_since_used, used[i].days) << used[i].name;
    EXPECT_EQ(app.reason, used[i].reason) << used[i].name;
  }
}

// The members are given by position, in the same order as the keys in the expected text; 12 is the
// size in KB. A missing last use gives null for both the time and the days.
TEST(UnusedAppJson, KeysInOrderWithNulls) {
  const UnusedApp app{
      "HKCU::X", "X",          std::nullopt, std::nullopt, std::nullopt,
      12,        std::nullopt, std::nullopt, "u.exe",      "no recent launches detected"};
  EXPECT_EQ(wire::encode(app),
            "{\"id\":\"HKCU::X\",\"name\":\"X\",\"publisher\":null,\"installLocation\":null,"
            "\"iconPath\":null,\"estimatedSizeKb\":12,\"lastUsedAt\":null,\"daysSinceUsed\":null,"
            "\"uninstallString\":\"u.exe\",\"reason\":\"no recent launches detected\"}");
}

}  // namespace
}  // namespace corvantix::apps
