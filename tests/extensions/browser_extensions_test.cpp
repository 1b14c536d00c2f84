// The extension scan over fixture trees of browser profiles in a private folder that the
// known folders point at: which folders count, which manifest is read, how names resolve
// through the locales and how risk is rated.
#include "extensions/browser_extensions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::extensions {
namespace {

// LocalAppData and RoamingAppData inside the test's folder; Roaming may be unresolved.
class FixtureFolders : public platform::KnownFolders {
 public:
  FixtureFolders(std::string local, std::optional<std::string> roaming)
      : local_(std::move(local)), roaming_(std::move(roaming)) {}
  // Any folder other than these two counts as unresolved, so a scan that asked for another one
  // would get nothing from this machine's real profiles.
  std::optional<std::string> path(platform::KnownFolder folder) const override {
    if (folder == platform::KnownFolder::LocalAppData) return local_;
    if (folder == platform::KnownFolder::RoamingAppData) return roaming_;
    return std::nullopt;
  }

 private:
  std::string local_;
  std::optional<std::string> roaming_;
};

// These prefixes are relative to the test's folder and end in a backslash, so a profile name can
// be appended directly. Opera's has no "User Data" level.
const std::string kChrome = "Local\\Google\\Chrome\\User Data\\";
const std::string kEdge = "Local\\Microsoft\\Edge\\User Data\\";
const std::string kOperaRoaming = "Roaming\\Opera Software\\Opera Stable\\";

class BrowserExtensionScan : public ::testing::Test {
 protected:
  // Replaces the folders in the context, so a test can call it again to override what SetUp chose.
  // LocalAppData resolves either way; only Roaming can be switched off.
  void use_folders(bool roaming_resolves) {
    root_.ctx().folders = std::make_unique<FixtureFolders>(
        root_.path("Local"),
        roaming_resolves ? std::optional<std::string>(root_.path("Roaming")) : std::nullopt);
  }
  void SetUp() override { use_folders(true); }

  // One extension with its manifest in one version folder; returns the manifest's path.
  std::string add(const std::string& profile_dir, const std::string& id,
                  const std::string& manifest, const std::string& version = "1.0_0") {
    return root_.write(profile_dir + "\\Extensions\\" + id + "\\" + version + "\\manifest.json",
                       manifest);
  }
  // Reads the disk anew on each call, so a test may rewrite a manifest and scan again.
  std::vector<BrowserExtension> scan() { return scan_browser_extensions(root_.ctx()); }

  testing::TempRoot root_;
};

// The manifest path is left out because it depends on the temporary folder; the test checks it
// separately.
struct Expected {
  std::string browser;
  std::string profile;
  std::string id;
  std::string name;
  std::string version;
  std::string description;
  std::vector<std::string> permissions;
  std::vector<std::string> hosts;
  std::string risk;
};

TEST_F(BrowserExtensionScan, ReadsEveryProfileInBrowserOrderWithResolvedNamesAndRisks) {
  const std::string d = kChrome + "Default";
  // The older manifest form lists host patterns among the permissions. The pattern is expected in
  // both lists, and as a host pattern it makes the risk high.
  add(d, "mv2tabs", R"({"name":"Tab Saver","version":"2.1","permissions":["tabs","https://*/*"]})");
  add(d, "onesite",
      R"({"name":"Notes","version":"1","permissions":["storage"],)"
      R"("host_permissions":["https://example.com/*"]})");
  // Differs from "onesite" by the cookies permission alone, which lifts the risk from low to
  // medium.
  add(d, "onesitecookies",
      R"({"name":"Notes+","version":"1","permissions":["storage","cookies"],)"
      R"("host_permissions":["https://example.com/*"]})");
  // Permission names compare with their letter case, so "Debugger" stays low although "debugger"
  // is rated high.
  add(d, "capitald", R"({"name":"Dbg","version":"1","permissions":["Debugger"]})");
  // The "de" file exists but lacks appName, so the name comes from "en". No locale has appDesc,
  // and the description keeps its raw reference.
  const std::string localised =
      add(d, "localised",
          R"({"name":"__MSG_appName__","description":"__MSG_appDesc__","version":"3",)"
          R"("default_locale":"de"})");
  root_.write(d + "\\Extensions\\localised\\1.0_0\\_locales\\de\\messages.json",
              R"({"other":{"message":"Andere"}})");
  root_.write(d + "\\Extensions\\localised\\1.0_0\\_locales\\en\\messages.json",
              R"({"appName":{"message":"Translator","description":"x"}})");
  add(d, "shortref", R"({"name":"__MSG__","version":"1"})");
  // Without a name in the manifest the extension's id stands in for it.
  add(d, "noname", R"({"version":"0.1","description":"Does things"})");
  // This one and the next two are absent from the expected list: a byte-order mark, invalid UTF-8
  // or broken JSON each drop the extension without ending the scan.
  add(d, "withbom", "\xEF\xBB\xBF{\"name\":\"Bom\",\"version\":\"1\"}");
  add(d, "badutf8", "{\"name\":\"Bad \xC3\x28\",\"version\":\"1\"}");
  add(d, "notjson", "{\"name\":");
  // Version folders compare as text, not as numbers: "1.9.0_0" beats "1.10.0_0" because "9" sorts
  // after "1", so the manifest named "Old" is the one read.
  add(d, "versions", R"({"name":"Old","version":"1.9.0"})", "1.9.0_0");
  add(d, "versions", R"({"name":"New","version":"1.10.0"})", "1.10.0_0");
  // The number in the host list is skipped, and the pattern after it still counts.
  add(d, "hostnumber",
      R"({"name":"Everywhere","version":"1","host_permissions":[1,"<all_urls>"]})");
  // Neither a plain file under Extensions nor an extension folder without a version folder yields
  // an entry.
  root_.write(d + "\\Extensions\\afile", "not a folder");
  root_.write(d + "\\Extensions\\noversion\\readme.txt", "no version folder");
  add(kChrome + "Profile 3", "third", R"({"name":"Third","version":"1"})");
  // The guest and system profiles are passed over, while "Default" and "Profile 3" are read.
  add(kChrome + "Guest Profile", "guest", R"({"name":"Guest","version":"1"})");
  add(kChrome + "System Profile", "system", R"({"name":"System","version":"1"})");
  add(kEdge + "Default", "edgeone", R"({"name":"Edge One","version":"4","permissions":["proxy"]})");
  add(kOperaRoaming + "Default", "operaone", R"({"name":"Opera One","version":"5"})");
  // Opera's root is under Roaming while that folder resolves: this one is not read.
  add("Local\\Opera Software\\Opera Stable\\Default", "operalocal", R"({"name":"X"})");

  // Rows stand in browser, profile and id order, because the loop below compares by index.
  const std::vector<Expected> expected = {
      {"Chrome", "Default", "capitald", "Dbg", "1", "", {"Debugger"}, {}, "low"},
      {"Chrome", "Default", "hostnumber", "Everywhere", "1", "", {}, {"<all_urls>"}, "high"},
      {"Chrome", "Default", "localised", "Translator", "3", "__MSG_appDesc__", {}, {}, "low"},
      {"Chrome",
       "Default",
       "mv2tabs",
       "Tab Saver",
       "2.1",
       "",
       {"tabs", "https://*/*"},
       {"https://*/*"},
       "high"},
      {"Chrome", "Default", "noname", "noname", "0.1", "Does things", {}, {}, "low"},
      {"Chrome",
       "Default",
       "onesite",
       "Notes",
       "1",
       "",
       {"storage"},
       {"https://example.com/*"},
       "low"},
      {"Chrome",
       "Default",
       "onesitecookies",
       "Notes+",
       "1",
       "",
       {"storage", "cookies"},
       {"https://example.com/*"},
       "medium"},
      {"Chrome", "Default", "shortref", "__MSG__", "1", "", {}, {}, "low"},
      {"Chrome", "Default", "versions", "Old", "1.9.0", "", {}, {}, "low"},
      {"Chrome", "Profile 3", "third", "Third", "1", "", {}, {}, "low"},
      {"Edge", "Default", "edgeone", "Edge One", "4", "", {"proxy"}, {}, "high"},
      {"Opera", "Default", "operaone", "Opera One", "5", "", {}, {}, "low"},
  };
  std::vector<BrowserExtension> found = scan();
  // Has to stop the test on a mismatch, since the loop indexes expected by the positions in found.
  ASSERT_EQ(found.size(), expected.size()) << wire::encode(found);
  // Browsers come in their fixed order; inside a browser, the order is the file system's,
  // which the Linux stand-in gives by name (as NTFS does) and Wine's host folders do not.
  auto browser_rank = [](const BrowserExtension& e) {
    // The position in the text serves as the rank: Chrome 0, Edge 7, Brave 12, Vivaldi 18, Opera
    // 26. An unknown name gives npos and ranks last.
    return std::string("Chrome Edge Brave Vivaldi Opera").find(e.browser);
  };
  // Runs before the sort below, which would otherwise hide a wrong browser order.
  EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), [&](const auto& a, const auto& b) {
    return browser_rank(a) < browser_rank(b);
  }));
#ifdef _WIN32
  std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
    return std::tuple(browser_rank(a), a.profile, a.id) <
           std::tuple(browser_rank(b), b.profile, b.id);
  });
#endif
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.id);
    // The path is filled in from the found entry itself, so this compares every other field.
    EXPECT_EQ(found[i],
              (BrowserExtension{e.browser, e.profile, e.id, e.name, e.version, e.description,
                                e.permissions, e.hosts, e.risk, found[i].manifest_path}));
  }
  // Index 2 is "localised" and index 8 is "versions", so adding a row before them means adjusting
  // both numbers.
  EXPECT_EQ(found[2].manifest_path, localised);
  EXPECT_EQ(found[8].manifest_path,
            root_.path(d + "\\Extensions\\versions\\1.9.0_0\\manifest.json"));
}

TEST_F(BrowserExtensionScan, OperaFallsBackToLocalWhenRoamingIsUnresolved) {
  use_folders(false);
  add("Local\\Opera Software\\Opera Stable\\Default", "operalocal", R"({"name":"Local Opera"})");
  const std::vector<BrowserExtension> found = scan();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].browser, "Opera");
  EXPECT_EQ(found[0].name, "Local Opera");
  // A manifest without a version is still listed, with an empty text.
  EXPECT_EQ(found[0].version, "");
}

TEST_F(BrowserExtensionScan, NoLocalAppDataIsAnEmptyList) {
  // The extension exists on disk, so an empty result can only come from the folders not resolving.
  add(kOperaRoaming + "Default", "operaone", R"({"name":"Opera One"})");
  struct NoFolders : platform::KnownFolders {
    std::optional<std::string> path(platform::KnownFolder) const override { return std::nullopt; }
  };
  root_.ctx().folders = std::make_unique<NoFolders>();
  EXPECT_TRUE(scan().empty());
}

TEST_F(BrowserExtensionScan, MessagesComeFromTheFirstLocaleThatHasAUsableEntry) {
  // These cases call the resolver directly, so a bare folder with _locales is enough and no
  // manifest is needed.
  const std::string dir = root_.path("v");
  auto locale = [&](const std::string& name, const std::string& content) {
    root_.write("v\\_locales\\" + name + "\\messages.json", content);
  };
  locale("fr", R"({"title":{"message":"Titre"},"Case":{"message":"Casse"}})");
  // "num" is a number here and a text in en_GB, which shows that an unusable entry does not end
  // the search.
  locale("en", R"({"title":{"message":"Title"},"num":{"message":5}})");
  locale("en_US", "\xEF\xBB\xBF{\"bom\":{\"message\":\"With BOM\"}}");
  // The two repeats differ: "twice" repeats a whole entry and the later one wins, while "dup"
  // repeats the member inside one entry, which makes that entry unusable.
  locale("en_GB", R"({"num":{"message":"Five"},"twice":{"message":"a"},"twice":{"message":"b"},)"
                  R"("dup":{"message":"a","message":"b"}})");
  struct Case {
    const char* rule;
    std::string text;
    std::optional<std::string> default_locale;
    std::string expected;
  };
  // A reference needs the six characters "__MSG_" and the two of "__" without overlap. "__MSG___"
  // has exactly eight and thus an empty key; "__MSG__" has seven and is plain text.
  const Case cases[] = {
      {"the default locale comes first", "__MSG_title__", "fr", "Titre"},
      {"without one, en", "__MSG_title__", std::nullopt, "Title"},
      {"a default locale without the file falls through", "__MSG_title__", "de", "Title"},
      {"a messages file with a byte-order mark has no messages", "__MSG_bom__", std::nullopt,
       "__MSG_bom__"},
      {"a message that is not text falls through to en_GB", "__MSG_num__", std::nullopt, "Five"},
      {"keys are case-sensitive", "__MSG_case__", "fr", "__MSG_case__"},
      {"a repeated message key keeps the later entry", "__MSG_twice__", std::nullopt, "b"},
      {"a repeated message member has no message", "__MSG_dup__", std::nullopt, "__MSG_dup__"},
      {"seven characters are not a reference", "__MSG__", "en", "__MSG__"},
      {"an empty key is looked up and stays", "__MSG___", "en", "__MSG___"},
      {"the suffix is needed", "__MSG_title_", "en", "__MSG_title_"},
      {"plain text stays", "Title", "en", "Title"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_manifest_message(root_.ctx(), c.text, dir, c.default_locale), c.expected)
        << c.rule;
  }
}

TEST_F(BrowserExtensionScan, ALocaleThatIsNoPlainFolderNameReadsNothingOutside) {
  const std::string outside = root_.path("Outside");
  // Two decoys are laid out: one outside the profile for the climbing and absolute locales, and
  // one directly in _locales, which "." or an empty locale would reach.
  root_.write("Outside\\messages.json", R"({"secret":{"message":"READ FROM OUTSIDE"}})");
  root_.write(kChrome + "Default\\Extensions\\x\\1.0\\_locales\\messages.json",
              R"({"secret":{"message":"READ FROM _locales"}})");
  std::string climb;
  // Twelve steps up are meant to reach the root of the drive. substr(3) then removes a prefix as
  // long as "C:\" so that the rest can follow as a relative path.
  for (int i = 0; i < 12; ++i) climb += "..\\";
  const std::string locales[] = {outside,
                                 climb + outside.substr(3),
                                 "../../../../../../Outside",
                                 "\\\\host\\share",
                                 "C:Outside",
                                 ".",
                                 ""};
  for (const std::string& locale : locales) {
    // Each pass overwrites the same manifest. Version "1.0" puts it beside the decoy's _locales
    // folder, and dump() escapes the backslashes in the locale.
    add(kChrome + "Default", "x",
        wire::Json{{"name", "__MSG_secret__"}, {"default_locale", locale}}.dump(), "1.0");
    const std::vector<BrowserExtension> found = scan();
    ASSERT_EQ(found.size(), 1u) << locale;
    // The raw reference must survive; a decoy that was read would show its own text as the name.
    EXPECT_EQ(found[0].name, "__MSG_secret__") << locale;
  }
}

TEST_F(BrowserExtensionScan, AManifestOrMessagesFileOverFourMebibytesIsSkipped) {
  // Spaces are valid between JSON tokens, so the padded files still parse and only their size can
  // rule them out. The padding alone fills the 4,194,304 bytes, and any JSON around it goes over.
  const std::string padding(4 * 1024 * 1024, ' ');
  add(kChrome + "Default", "big", R"({"name":"Big")" + padding + "}");
  add(kChrome + "Default", "small", R"({"name":"__MSG_n__","default_locale":"de"})");
  root_.write(kChrome + "Default\\Extensions\\small\\1.0_0\\_locales\\de\\messages.json",
              R"({"n":{"message":"Too big"}})" + padding);
  // The JSON has 25 characters and the padding is 64 shorter, so this file ends 39 bytes below the
  // limit and is read after the "de" one is skipped.
  root_.write(kChrome + "Default\\Extensions\\small\\1.0_0\\_locales\\en\\messages.json",
              R"({"n":{"message":"Small"}})" + padding.substr(64));
  const std::vector<BrowserExtension> found = scan();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "small");
  EXPECT_EQ(found[0].name, "Small");
}

TEST(ExtensionRisk, MatchesTheSetsExactly) {
  using List = std::vector<std::string>;
  struct Case {
    const char* rule;
    List permissions;
    List hosts;
    const char* risk;
  };
  const Case cases[] = {
      {"nothing asked", {}, {}, "low"},
      {"a broad host pattern", {}, {"*://*/*"}, "high"},
      {"all urls as a permission", {"<all_urls>"}, {}, "high"},
      {"a broad pattern among permissions only is not a host permission",
       {"https://*/*"},
       {},
       "low"},
      {"native messaging", {"storage", "nativeMessaging"}, {}, "high"},
      {"high wins over medium", {"tabs", "debugger"}, {}, "high"},
      {"one medium permission", {"clipboardRead"}, {"https://a.example/*"}, "medium"},
      {"a medium permission among hosts does not count", {}, {"tabs"}, "low"},
      {"case matters", {"Tabs", "Proxy", "DesktopCapture"}, {"<ALL_URLS>"}, "low"},
      {"no prefix match", {"system.cpu.extra", "webRequestX"}, {"https://*/*x"}, "low"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extension_risk(c.permissions, c.hosts), c.risk) << c.rule;
  }
}

TEST(ManifestStringList, KeepsTheStringElementsOfAnArrayOnly) {
  const wire::Json manifest = wire::Json::parse(
      R"({"permissions":["a",1,null,"b",["c"]],"host_permissions":"https://x/*","empty":[]})");
  EXPECT_EQ(manifest_string_list(manifest, "permissions"), (std::vector<std::string>{"a", "b"}));
  // A single text is not taken as a list of one element.
  EXPECT_TRUE(manifest_string_list(manifest, "host_permissions").empty());
  EXPECT_TRUE(manifest_string_list(manifest, "missing").empty());
  // A manifest whose top level is an array has no members to look up, and the result is an empty
  // list, not an error.
  EXPECT_TRUE(manifest_string_list(wire::Json::parse(R"(["a"])"), "permissions").empty());
}

}  // namespace
}  // namespace corvantix::extensions
