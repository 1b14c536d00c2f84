// The discover engine on a private stand-in drive laid out like a user's
// application-data folders.
#include "modules/engine_discover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/fake_ports.h"
#include "core/text.h"
#include "core/winpath.h"
#include "modules/scan_hooks.h"
#include "settings/global_ignore_paths.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using testing::TempRoot;

// Runs the discover engine over a temporary folder tree and checks which cache and log folders it
// finds, which application it credits them to and which files it reports. The fixture points the
// environment variables into that tree, so the built-in roots and a rule's %SCANROOT% both stay
// inside it. Tests seed files of chosen sizes, call run() with a rule or without one, and often
// reduce the result with seen() to group, icon and meta per path. A counting sink, installed
// through ScopedScanProgress, shows what was measured and can cancel. The last two tests call the
// naming helpers directly, without files.
constexpr std::uint64_t kMiB = 1'048'576;
// The icon expected when no override supplies another.
const std::string kBox = "\xF0\x9F\x93\xA6";

class DiscoverEngine : public ::testing::Test {
 protected:
  DiscoverEngine() {
    root_.ctx().env =
        std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{
            {"LOCALAPPDATA", root_.path("Ann\\AppData\\Local")},
            {"APPDATA", root_.path("Ann\\AppData\\Roaming")},
            {"SCANROOT", root_.dir()},
        });
  }
  // Ignored folders set by one test would otherwise still apply in the next.
  ~DiscoverEngine() override { settings::global_ignore_paths().replace({}); }

  std::string seed(const std::string& relative, std::size_t size) {
    return root_.write(relative, std::string(size, 'x'));
  }
  // A failed ASSERT returns from this helper only; the calling test goes on.
  void folder(const std::string& relative) {
    ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path(relative)).ok()) << relative;
  }

  // With nullopt the manifest has no rule, and the engine falls back to its built-in roots, folder
  // names and 1 MiB minimum.
  ScanResult run(std::optional<DiscoverRule> rule) {
    Manifest m;
    m.id = "app-caches";
    m.name = "App caches";
    m.engine = EngineKind::discover;
    m.discover = std::move(rule);
    return run_discover_engine(root_.ctx(), m);
  }

  // A rule over one folder of the root, reporting folders of any size.
  static DiscoverRule small_rule(std::string root) {
    DiscoverRule rule;
    rule.roots = {"%SCANROOT%\\" + root};
    // Lifts the minimum so that files of a few bytes are enough; the remaining fields keep their
    // defaults.
    rule.min_size_bytes = 0;
    return rule;
  }

  struct Seen {
    std::string group;
    std::string icon;
    std::string app_key;
    // The candidate folder, not the file's own parent: for Cache\sub\data_2 it is Cache.
    std::string from;
    std::string role;
    bool operator<(const Seen& o) const {
      return std::tie(group, icon, app_key, from, role) <
             std::tie(o.group, o.icon, o.app_key, o.from, o.role);
    }
    bool operator==(const Seen&) const = default;
  };

  // Per reported path: its group, icon and meta.
  static std::map<std::string, Seen> seen(const ScanResult& result) {
    std::map<std::string, Seen> out;
    for (const auto& item : result.items) {
      const wire::Json& meta = item.meta.get();
      // An extra meta key fails here, although the tests compare just the three they know.
      EXPECT_EQ(meta.size(), 3u);
      // Keyed by path, so a file reported under two candidates keeps only the later entry. The
      // test for nested folders builds a multiset for that reason.
      out[item.path] =
          Seen{item.group, item.group_icon.value_or(""), meta.value("appKey", std::string()),
               meta.value("discoveredFrom", std::string()), meta.value("role", std::string())};
    }
    return out;
  }

  TempRoot root_;
};

// Tallies the files and bytes reported during measuring and derives cancelled() from the tally, so
// a stop comes after an exact number of files. The default limit is the largest size_t, which in
// practice means no cancel.
class CountingSink final : public ScanProgressSink {
 public:
  explicit CountingSink(std::size_t cancel_after = std::numeric_limits<std::size_t>::max())
      : cancel_after_(cancel_after) {}
  bool cancelled() const override { return counted_ >= cancel_after_; }
  void counted(std::string_view, std::uint64_t bytes) override {
    ++counted_;
    bytes_ += bytes;
  }
  std::size_t counted_ = 0;
  std::uint64_t bytes_ = 0;

 private:
  std::size_t cancel_after_;
};

TEST_F(DiscoverEngine, ScansTheDefaultRootsWithTheBuiltInRules) {
  const std::string local = "Ann\\AppData\\Local\\";
  const std::string roaming = "Ann\\AppData\\Roaming\\";
  const std::string chrome = local + "Google\\Chrome\\User Data\\Default\\Cache";
  // Each Chrome file is below 1 MiB (1,048,576 bytes), but together they hold 1,200,000. The
  // minimum applies to the folder including its subfolders, so both are reported.
  const std::string c1 = seed(chrome + "\\data_1", 600'000);
  const std::string c2 = seed(chrome + "\\sub\\data_2", 600'000);
  const std::string temp_log = seed(local + "Temp\\logs\\run.log", 2 * kMiB);
  const std::string discord = seed(roaming + "discord\\Cache\\blob", kMiB);
  // Cache is the fifth level below Local here, counting a, b, c and d, and is still found. One
  // more folder in the next line puts it out of reach.
  const std::string depth5 = seed(local + "a\\b\\c\\d\\Cache\\f", kMiB);
  seed(local + "a\\b\\c\\d\\e\\Cache\\f", 2 * kMiB);             // six levels down
  seed(roaming + "discord\\Local Storage\\cache\\f", 2 * kMiB);  // user data
  seed(local + "Microsoft\\Windows\\INetCache\\Cache\\f", 2 * kMiB);
  seed(local + "Tool\\Cache\\small", kMiB - 1);  // below 1 MiB
  seed(local + "Tool\\log\\big", 2 * kMiB);      // "log" is no built-in name

  const ScanResult result = run(std::nullopt);
  EXPECT_EQ(result.module_id, "app-caches");
  EXPECT_EQ(result.module_name, "App caches");
  const std::string chrome_dir = root_.path(chrome);
  const auto found = seen(result);
  EXPECT_EQ(
      found,
      (std::map<std::string, Seen>{
          {c1, {"Chrome", kBox, "chrome", chrome_dir, "Cache"}},
          {c2, {"Chrome", kBox, "chrome", chrome_dir, "Cache"}},
          {temp_log, {"Temp (Logs)", kBox, "temp", root_.path(local + "Temp\\logs"), "Logs"}},
          {discord, {"Discord", kBox, "discord", root_.path(roaming + "discord\\Cache"), "Cache"}},
          {depth5, {"D", kBox, "d", root_.path(local + "a\\b\\c\\d\\Cache"), "Cache"}},
      }));
  ASSERT_EQ(result.items.size(), 5u);
  EXPECT_EQ(result.items[0].path, temp_log);  // largest first
  // The two Chrome files, plus 2 MiB for the log and 1 MiB each for discord and depth5. Nothing
  // that was left out adds to the total.
  EXPECT_EQ(result.total_size, 2 * 600'000 + 4 * kMiB);
  for (const auto& item : result.items) EXPECT_EQ(item.kind, ItemKind::file);
}

TEST_F(DiscoverEngine, KeepsAFolderFromTheMinimumSizeOnAndReportsAllItsFiles) {
  // One adds up to 1 MiB - 2 + 1, a byte short. Two has one more byte in a subfolder and reaches 1
  // MiB exactly, which is enough. All its files are then reported, however small.
  seed("m\\One\\Cache\\big", kMiB - 2);
  seed("m\\One\\Cache\\tiny", 1);
  seed("m\\Two\\Cache\\big", kMiB - 2);
  seed("m\\Two\\Cache\\tiny", 1);
  seed("m\\Two\\Cache\\sub\\tiny", 1);
  DiscoverRule rule;
  rule.roots = {"%SCANROOT%\\m"};
  const ScanResult result = run(rule);
  std::vector<std::string> paths;
  for (const auto& item : result.items) paths.push_back(item.path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{root_.path("m\\Two\\Cache\\big"),
                                             root_.path("m\\Two\\Cache\\sub\\tiny"),
                                             root_.path("m\\Two\\Cache\\tiny")}));
  EXPECT_EQ(result.total_size, kMiB);
}

TEST_F(DiscoverEngine, FindsServiceWorkerCachesThroughTheirCacheStorage) {
  const std::string with = seed("s\\App\\Service Worker\\CacheStorage\\x", 5);
  // There is no CacheStorage in this Service Worker folder, so it yields nothing.
  seed("s\\Other\\Service Worker\\ScriptCache\\y", 5);
  const auto found = seen(run(small_rule("s")));
  EXPECT_EQ(
      found,
      (std::map<std::string, Seen>{
          {with, {"App", kBox, "app", root_.path("s\\App\\Service Worker\\CacheStorage"), "Cache"}},
      }));
}

TEST_F(DiscoverEngine, ReportsANestedLogsFolderAsACandidateOfItsOwn) {
  const std::string inner = seed("n\\Slack\\Cache\\logs\\a.log", 10);
  const std::string outer = seed("n\\Slack\\Cache\\b", 20);
  const ScanResult result = run(small_rule("n"));
  std::multiset<std::pair<std::string, std::string>> groups;
  for (const auto& item : result.items) groups.emplace(item.path, item.group);
  // a.log lies in Cache and also in Cache\logs, both of which are candidates, so it appears once
  // for each.
  EXPECT_EQ(groups, (std::multiset<std::pair<std::string, std::string>>{
                        {outer, "Slack"}, {inner, "Slack"}, {inner, "Slack (Logs)"}}));
  // 20 for b and 10 twice for a.log: a file counts once per candidate, not once per path.
  EXPECT_EQ(result.total_size, 40u);
}

TEST_F(DiscoverEngine, TakesTheRuleNamesAndDenyFragments) {
  seed("r\\Tool\\log\\a", 10);
  seed("r\\Tool\\Cache\\b", 10);
  seed("r\\Keep\\Crashes\\c", 10);
  seed("r\\Secret\\logs\\d", 10);
  seed("r\\Slashed\\logs\\e", 10);
  DiscoverRule rule = small_rule("r");
  // These names replace the built-in ones: Tool\Cache is no longer found, while Tool\log now is.
  // Case does not matter, as "LOG" finds "log".
  rule.cache_names = {"LOG", "Logs", "crashes"};
  // Fragments ignore case, so Secret is denied, but slashes are not turned: "/slashed/" matches
  // nothing and Slashed\logs stays in the result.
  rule.deny_segments = {"\\SECRET\\", "/slashed/"};
  std::set<std::string> roles;
  std::set<std::string> folders;
  for (const auto& [path, s] : seen(run(rule))) {
    folders.insert(s.from);
    roles.insert(s.role);
  }
  EXPECT_EQ(folders,
            (std::set<std::string>{root_.path("r\\Tool\\log"), root_.path("r\\Keep\\Crashes"),
                                   root_.path("r\\Slashed\\logs")}));
  // Tool\log has the role "Logs" too, so the role is a common label and not the folder's own name.
  EXPECT_EQ(roles, (std::set<std::string>{"Logs", "Crashes"}));
}

TEST_F(DiscoverEngine, NamesApplicationsThroughTheOverrides) {
  // Below Packages the key is the package folder's name up to the underscore, in lower case:
  // "microsoft.windowsterminal", the key of the first override.
  const std::string term =
      seed("o\\Packages\\Microsoft.WindowsTerminal_8wekyb3d8bbwe\\LocalCache\\Local\\cache\\x", 10);
  const std::string code = seed("o\\Code\\logs\\y", 10);
  // No usable name lies between Cache and Users, and "o" above them is not taken, so the key falls
  // back to "unknown".
  const std::string lost = seed("o\\Users\\Default\\Cache\\z", 10);
  DiscoverRule rule = small_rule("o");
  rule.overrides["microsoft.windowsterminal"] = {"Windows Terminal", "\xF0\x9F\x92\xBB"};
  // An override without a name changes the icon and keeps the derived group, including its
  // "(Logs)" suffix.
  rule.overrides["code"] = {std::nullopt, "\xF0\x9F\x93\x9D"};
  rule.overrides["Unknown"] = {"Never", std::nullopt};  // derived keys are lower case
  const auto found = seen(run(rule));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found.at(term).group, "Windows Terminal");
  EXPECT_EQ(found.at(term).icon, "\xF0\x9F\x92\xBB");
  EXPECT_EQ(found.at(code).group, "Code (Logs)");
  EXPECT_EQ(found.at(code).icon, "\xF0\x9F\x93\x9D");
  EXPECT_EQ(found.at(lost).group, "Unknown");
  EXPECT_EQ(found.at(lost).icon, kBox);
  EXPECT_EQ(found.at(lost).app_key, "unknown");
}

TEST_F(DiscoverEngine, LeavesOutIgnoredAndCloudSyncedFiles) {
  const std::string kept = seed("g\\App\\Cache\\kept", 10);
  seed("g\\App\\Cache\\skip\\ignored", 10);
  seed("g\\App\\Cache\\OneDrive\\synced", 10);
  seed("g\\Gone\\Cache\\whole", 10);
  // One entry covers a subfolder, spelled "Skip" although it was seeded as "skip"; the other
  // covers an entire candidate folder.
  settings::global_ignore_paths().replace(settings::normalize_ignore_paths(
      {root_.path("g\\App\\Cache\\Skip"), root_.path("g\\Gone\\Cache")}));
  CountingSink sink;
  ScanResult result;
  {
    ScopedScanProgress progress(sink);
    result = run(small_rule("g"));
  }
  ASSERT_EQ(result.items.size(), 1u);
  EXPECT_EQ(result.items[0].path, kept);
  // Files that are left out are not reported to the sink either.
  EXPECT_EQ(sink.counted_, 1u);
}

TEST_F(DiscoverEngine, LeavesOutFilesWhoseContentLivesInTheCloud) {
  const std::string kept = seed("g\\App\\Cache\\kept", 10);
  const std::string offline = seed("g\\App\\Cache\\offline", 20);
  const std::string on_access = seed("g\\App\\Cache\\on-access", 30);
  const std::string on_open = seed("g\\App\\Cache\\sub\\on-open", 40);
  // The files are seeded first, because the wrapper takes ownership of the real file system and
  // assigns attributes by full path.
  root_.ctx().fs = std::make_unique<testing::AttributedFileSystem>(
      std::move(root_.ctx().fs), std::map<std::string, std::uint32_t>{
                                     {offline, platform::kAttributeOffline},
                                     {on_access, platform::kAttributeRecallOnDataAccess},
                                     {on_open, platform::kAttributeRecallOnOpen},
                                 });
  CountingSink sink;
  ScanResult result;
  {
    ScopedScanProgress progress(sink);
    result = run(small_rule("g"));
  }
  std::vector<std::string> paths;
  for (const auto& item : result.items) paths.push_back(item.path);
  // The offline attribute alone does not exclude a file; the two recall attributes do. With 20
  // bytes against 10, offline comes first.
  EXPECT_EQ(paths, (std::vector<std::string>{offline, kept}));
  EXPECT_EQ(result.total_size, 30u);
  EXPECT_EQ(sink.counted_, 2u);
  EXPECT_EQ(sink.bytes_, 30u);
}

TEST_F(DiscoverEngine, StopsMeasuringAtACancelRequest) {
  seed("k\\A\\Cache\\one", 30);
  seed("k\\A\\Cache\\two", 20);
  seed("k\\B\\Cache\\three", 10);
  // The first counted file already makes cancelled() true, so A's second file and all of B go
  // uncounted.
  CountingSink sink(1);
  ScanResult result;
  {
    ScopedScanProgress progress(sink);
    result = run(small_rule("k"));
  }
  // The folder being measured keeps what was counted; the next one is not measured.
  ASSERT_EQ(result.items.size(), 1u);
  EXPECT_EQ(result.items[0].group, "A");
  EXPECT_EQ(sink.counted_, 1u);
  // With no sink installed the same tree gives all three files, so the cancel request is what cut
  // the first run short.
  EXPECT_EQ(run(small_rule("k")).items.size(), 3u);
}

TEST_F(DiscoverEngine, OrdersItemsLargestFirstKeepingFolderAndWalkOrder) {
  // x, y and z tie at 10 bytes, so their order shows whether sorting keeps the order of discovery.
  // Only big, at 99 bytes, has to move ahead of them.
  seed("q\\A\\Cache\\x", 10);
  seed("q\\A\\Cache\\y", 10);
  seed("q\\B\\Cache\\z", 10);
  seed("q\\B\\Cache\\big", 99);
  // Reads the order back from the file system, since a listing need not follow the order of
  // seeding.
  auto listed = [&](const std::string& dir) {
    std::vector<std::string> out;
    auto listing = root_.ctx().fs->list_dir(root_.path(dir));
    // ASSERT_TRUE works only in functions that return void, and this lambda returns a vector.
    EXPECT_TRUE(listing.ok());
    for (const auto& e : *listing) out.push_back(root_.path(dir + "\\" + e.name));
    return out;
  };
  std::vector<std::string> expected = {root_.path("q\\B\\Cache\\big")};
  // Folders are found in listing order of "q", their files in their own listing order.
  auto apps = root_.ctx().fs->list_dir(root_.path("q"));
  ASSERT_TRUE(apps.ok());
  for (const auto& app : *apps) {
    for (const auto& file : listed("q\\" + app.name + "\\Cache")) {
      // big is already at the front of the expected list.
      if (!file.ends_with("big")) expected.push_back(file);
    }
  }
  std::vector<std::string> paths;
  for (const auto& item : run(small_rule("q")).items) paths.push_back(item.path);
  EXPECT_EQ(paths, expected);
}

TEST_F(DiscoverEngine, FollowsNoLinkBelowTheRoot) {
  seed("target\\Cache\\f", 10);
  // App must exist before links can be made inside it.
  folder("l\\App");
  const std::string host = root_.host_root();
  // Converts a Windows path into one that std::filesystem can open here. With a host root,
  // "C:\l\App" becomes the root followed by "/C/l/App": the drive letter turns into a folder and
  // its colon is dropped. With an empty host root the path is used as it is.
  auto host_of = [&](const std::string& windows_path) {
    std::string p = windows_path;
    if (!host.empty()) {
      p = host + "/" + windows_path.substr(0, 1) + windows_path.substr(2);
      std::replace(p.begin(), p.end(), '\\', '/');
    }
    // Going through u8string makes the bytes count as UTF-8 instead of the host's narrow encoding.
    return std::filesystem::path(std::u8string(p.begin(), p.end()));
  };
  std::error_code ec;
  std::filesystem::create_directory_symlink(host_of(root_.path("target")),
                                            host_of(root_.path("l\\App\\linked")), ec);
  // Some systems refuse folder links, so the first failure skips the test. Once one link has been
  // made, a failure of the second is a real error.
  if (ec) GTEST_SKIP() << "this file system cannot make a folder link: " << ec.message();
  std::filesystem::create_directory_symlink(host_of(root_.path("target\\Cache")),
                                            host_of(root_.path("l\\App\\Cache")), ec);
  ASSERT_FALSE(ec) << ec.message();
  // One link leads to a folder that contains a Cache, the other is itself named Cache. Neither may
  // be entered or reported.
  EXPECT_TRUE(run(small_rule("l")).items.empty());
}

// The folder's own name is not used. The search starts at its parent and climbs past generic
// names: from User Data\Default\Cache it skips Default and User Data and arrives at Chrome. A name
// below Packages takes precedence over that climb, as the two package paths show.
TEST(DiscoverNames, DerivesTheApplicationKeyFromTheFolderPath) {
  struct Case {
    std::string folder, key;
  } cases[] = {
      {"C:\\Users\\Ann\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache", "chrome"},
      {"C:\\Users\\Ann\\AppData\\Local\\Packages\\Microsoft.WindowsTerminal_8wekyb3d8bbwe\\"
       "LocalCache\\Local\\cache",
       "microsoft.windowsterminal"},
      {"C:\\Users\\Ann\\AppData\\Local\\PACKAGES\\NoUnderscore\\AC\\Cache", "nounderscore"},
      {"C:\\Users\\Ann\\AppData\\Roaming\\Code\\logs", "code"},
      {"C:\\Users\\Ann\\AppData\\Local\\Temp\\logs", "temp"},
      {"C:\\Users\\Ann\\AppData\\Local\\CrashDumps", "ann"},
      {"C:\\Users\\Default\\AppData\\Local\\CrashDumps", "unknown"},
      {"C:\\Data\\Packages", "data"},   // "Packages" last: the next rules decide
      {"User Data\\Cache", "unknown"},  // "User Data" first: only generic ancestors
      {"C:\\Cache", "\\"},              // the root counts like any name
      {"C:Cache", "unknown"},
      {"Cache", "unknown"},
      {"D:/Games/Steam/logs", "steam"},
      {"\\\\server\\share\\App\\Cache", "app"},
  };
  for (const auto& c : cases) EXPECT_EQ(derive_app_key(c.folder), c.key) << c.folder;
}

// The first character is a whole UTF-8 sequence, not a byte: C3 A9 becomes C3 89. Its upper case
// can be longer, as sharp s turns into "SS". A digit and the empty string come back unchanged.
TEST(DiscoverNames, CapitalizesOnlyTheFirstCharacter) {
  struct Case {
    std::string text, out;
  } cases[] = {
      {"chrome", "Chrome"},
      {"microsoft.windowsterminal", "Microsoft.windowsterminal"},
      {"code - insiders", "Code - insiders"},
      {"\xC3\xA9lan", "\xC3\x89lan"},
      {"\xC3\x9Fx", "SSx"},
      {"1password", "1password"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(capitalize_first(c.text), c.out) << c.text;
}

}  // namespace
}  // namespace corvantix
