// The thirteen built-in modules as the executable carries them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "modules/embedded_modules.h"
#include "modules/manifest.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using ::testing::ElementsAre;

std::map<std::string, std::string> embedded_manifests() {
  std::map<std::string, std::string> out;
  for (const EmbeddedEntry& e : embedded_module_tree()) {
    const std::string path(e.path);
    // The first slash ends the folder name and the rest must be exactly "manifest.json". So
    // "app-caches/manifest.json" is filed under "app-caches", while a manifest one folder deeper
    // would be passed over.
    const auto slash = path.find('/');
    if (!e.is_dir && slash != std::string::npos && path.substr(slash + 1) == "manifest.json") {
      out[path.substr(0, slash)] = std::string(e.bytes);
    }
  }
  return out;
}

// A manifest that does not parse is reported here and left out of the map, so callers see a
// smaller count instead of a half-filled entry.
std::map<std::string, Manifest> parsed() {
  std::map<std::string, Manifest> out;
  for (const auto& [folder, text] : embedded_manifests()) {
    Result<Manifest> m = parse_manifest(text);
    // error() is asked only when parsing failed, as the message is built from the result in both
    // cases.
    EXPECT_TRUE(m.ok()) << folder << ": " << (m.ok() ? "" : m.error());
    if (m.ok()) out.emplace(folder, *m);
  }
  return out;
}

TEST(BuiltinModules, TheTreeHoldsThirteenFoldersInOrderEachBeforeItsFiles) {
  std::vector<std::string> roots;
  std::set<std::string> seen_dirs;
  for (const EmbeddedEntry& e : embedded_module_tree()) {
    const std::string path(e.path);
    // The last slash gives the direct parent, so nested folders are checked level by level and not
    // just against their root.
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
      EXPECT_TRUE(e.is_dir) << path;
      roots.push_back(path);
    } else {
      // Whoever writes the tree out in this order can create each file without first making its
      // folder, because the parent has already been listed.
      EXPECT_EQ(seen_dirs.count(path.substr(0, slash)), 1u) << path << " comes before its folder";
    }
    // Added after the check, so an entry never counts as its own parent.
    if (e.is_dir) seen_dirs.insert(path);
  }
  EXPECT_THAT(roots,
              ElementsAre("app-caches", "bluetooth-cleanup", "browser-cleanup",
                          "cloud-sync-conflicts", "dev-caches", "firewall-cleanup",
                          "folder-view-cache", "game-caches", "large-files", "privacy-traces",
                          "registry-cleanup", "system-junk", "update-cache"));
  EXPECT_EQ(embedded_manifests().size(), 13u);
  EXPECT_EQ(embedded_modules_version(), "0.5.1");
}

TEST(BuiltinModules, EveryManifestReadsWithItsFolderIdAndTwoActions) {
  const auto modules = parsed();
  // parsed() drops what it cannot read, so without this count a broken manifest would simply be
  // skipped by the loop below.
  ASSERT_EQ(modules.size(), 13u);
  for (const auto& [folder, m] : modules) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(m.id, folder);
    // Fatal on purpose: the lines below index both actions.
    ASSERT_EQ(m.actions.size(), 2u);
    EXPECT_EQ(m.actions[0].id, "scan");
    EXPECT_EQ(m.actions[0].label, "Scan only");
    EXPECT_EQ(m.actions[0].default_clean, CleanLevel::off);
    EXPECT_EQ(m.actions[1].default_clean, CleanLevel::all);
    EXPECT_FALSE(m.when);
    EXPECT_FALSE(m.builtin);
    EXPECT_TRUE(m.icon && m.description);
    EXPECT_FALSE(m.registry || m.duplicates || m.content);
  }
  EXPECT_EQ(modules.at("folder-view-cache").actions[1].id, "reset-all");
  EXPECT_EQ(modules.at("firewall-cleanup").actions[1].label, "Delete dead firewall rules");
}

TEST(BuiltinModules, EnginesAndScriptsAreAsShipped) {
  std::map<std::string, std::string> engines;
  const std::set<std::string> script_modules = {
      "bluetooth-cleanup", "browser-cleanup",   "cloud-sync-conflicts",
      "firewall-cleanup",  "folder-view-cache", "game-caches",
      "privacy-traces",    "registry-cleanup",  "update-cache"};
  for (const auto& [folder, m] : parsed()) {
    SCOPED_TRACE(folder);
    // Nine of the thirteen folders are script modules. Of the other four, "app-caches" uses the
    // discover engine and "dev-caches", "large-files" and "system-junk" use the json one.
    if (script_modules.count(folder)) {
      EXPECT_EQ(m.engine, EngineKind::powershell);
      EXPECT_EQ(m.script, "scan.ps1");
      EXPECT_TRUE(m.scan.paths.empty());
    } else {
      EXPECT_EQ(m.script, std::nullopt);
      EXPECT_EQ(m.engine, folder == "app-caches" ? EngineKind::discover : EngineKind::json);
    }
  }
}

TEST(BuiltinModules, ScanRulesOfTheJsonModules) {
  const auto modules = parsed();
  const ScanSpec& junk = modules.at("system-junk").scan;
  EXPECT_EQ(junk.paths.size(), 30u);
  EXPECT_EQ(junk.older_than_days, 1u);
  EXPECT_EQ(junk.min_size_bytes, 0u);
  EXPECT_EQ(junk.recursive, true);
  EXPECT_THAT(junk.exclude, ElementsAre("**/*.lock", "**/desktop.ini"));
  for (const PathSpec& p : junk.paths) {
    EXPECT_EQ(p.form, PathSpec::Form::Detailed) << p.path;
    EXPECT_TRUE(p.group && p.icon) << p.path;
  }
  // The positions matter here, not just the presence: these are the 21st and 22nd of the thirty
  // paths, so inserting a path before them breaks the test.
  EXPECT_EQ(junk.paths[20].path, "%SystemRoot%\\MEMORY.DMP");
  EXPECT_EQ(junk.paths[21].path, "C:\\$WinREAgent");

  const ScanSpec& large = modules.at("large-files").scan;
  EXPECT_EQ(large.older_than_days, 90u);
  // 100 * 1024 * 1024 bytes, that is 100 MiB.
  EXPECT_EQ(large.min_size_bytes, 104857600u);
  EXPECT_EQ(large.group_by, GroupBy::extension);
  ASSERT_EQ(large.paths.size(), 4u);
  // A plain path carries neither group nor icon, unlike the detailed entries of system-junk above.
  EXPECT_EQ(large.paths[0], (PathSpec{PathSpec::Form::Plain, "%USERPROFILE%\\Downloads", {}, {}}));

  const ScanSpec& dev = modules.at("dev-caches").scan;
  EXPECT_EQ(dev.paths.size(), 17u);
  EXPECT_EQ(dev.older_than_days, 0u);
  EXPECT_THAT(dev.exclude, ElementsAre("**/*.lock", "**/.lockfile", "**/desktop.ini"));
}

TEST(BuiltinModules, DiscoverRuleOfAppCaches) {
  // Copied into a value because the map returned by parsed() is a temporary; a reference from at()
  // would dangle after this line.
  const Manifest m = parsed().at("app-caches");
  ASSERT_TRUE(m.discover);
  EXPECT_THAT(m.discover->roots, ElementsAre("%LOCALAPPDATA%", "%APPDATA%"));
  EXPECT_EQ(m.discover->max_depth, 6u);
  EXPECT_EQ(m.discover->min_size_bytes, 1048576u);
  EXPECT_EQ(m.discover->cache_names.size(), 13u);
  EXPECT_EQ(m.discover->deny_segments.size(), 14u);
  EXPECT_EQ(m.discover->overrides.size(), 54u);
  EXPECT_EQ(m.discover->overrides.at("code - insiders"),
            (DiscoverOverride{"VS Code Insiders", "🧪"}));
  // A discover module leaves the scan rules at their defaults.
  EXPECT_EQ(m.scan, ScanSpec{});
}

TEST(BuiltinModules, FilesAreLfTextWithAFinalNewlineAndKeysInShippedOrder) {
  const std::vector<std::string> order = {"id",          "name",   "category", "icon",
                                          "description", "safety", "engine",   "scan",
                                          "discover",    "script", "actions"};
  for (const auto& [folder, text] : embedded_manifests()) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // back() on an empty string is undefined, so an empty manifest has to stop the test here.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    Result<wire::Json> doc = wire::parse_json(text);
    ASSERT_TRUE(doc.ok()) << doc.error();
    // Holds the position in `order` of the key before. Keys may be absent but not step back:
    // "engine" (6), "scan" (7), "actions" (10) passes, while "scan" followed by "engine" fails
    // because 6 is less than 7. This needs a Json type that iterates in the order of the text.
    std::size_t last = 0;
    for (auto it = doc->begin(); it != doc->end(); ++it) {
      auto at = std::find(order.begin(), order.end(), it.key());
      // An unknown key must stop here, or end() would give index 11 and pass as the largest
      // position so far.
      ASSERT_NE(at, order.end()) << "unexpected key " << it.key();
      const auto index = static_cast<std::size_t>(at - order.begin());
      EXPECT_GE(index, last) << it.key();
      last = index;
    }
  }
}

}  // namespace
}  // namespace corvantix
