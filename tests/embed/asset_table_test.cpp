// The perfect-hash table the generator builds: every key is found at its own entry
// and every other text is turned away by the key comparison.
#include "embed/asset_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "embed/fixture_assets.h"
#include "embed/fixture_files.h"

namespace corvantix::embed {
namespace {

using testing::fixture_assets;
using testing::fixture_files;

TEST(EmbedAssetTable, HoldsEveryFixtureFileAndFindsEachAtItsOwnEntry) {
  const AssetTable& table = fixture_assets();
  const auto files = fixture_files();
  ASSERT_EQ(table.slots.size(), files.size());
  for (const auto& [key, content] : files) {
    const AssetEntry* entry = find_asset(table, key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(entry->key, key);
  }
  for (const AssetEntry& slot : table.slots) {
    EXPECT_EQ(find_asset(table, slot.key), &slot) << slot.key;
  }
}

TEST(EmbedAssetTable, TurnsAwayEveryTextThatIsNotAKey) {
  const auto files = fixture_files();
  std::vector<std::string> others = {"",           "/",        "index.html", "/index.htm",
                                     "/assets",    "/assets/", "/docs",      "/hello%20world.txt",
                                     "/Index.html"};
  for (const auto& [key, content] : files) {
    others.push_back(key + "x");
    others.push_back(key + "/");
    others.push_back(key.substr(0, key.size() - 1));
    others.push_back(key.substr(1));
    others.push_back("/" + key);
    others.push_back(ascii_upper(key));
  }
  // With as many slots as keys, every one of these lands on an occupied slot.
  for (const std::string& other : others) {
    if (files.count(other)) continue;
    EXPECT_EQ(find_asset(fixture_assets(), other), nullptr) << other;
  }
}

TEST(EmbedAssetTable, EmptyTableFindsNothing) {
  EXPECT_EQ(find_asset(AssetTable{}, "/index.html"), nullptr);
  EXPECT_EQ(find_asset(AssetTable{}, ""), nullptr);
}

TEST(EmbedAssetTable, CarriesTheHashSourceOfThePagesModuleScript) {
  // SHA-256 of tests/fixtures/embed/dist/assets/app.js, Base64-encoded.
  EXPECT_EQ(fixture_assets().script_hash, "'sha256-xpINtawgc16WfK/UI87omKWb+WjZSIZ+J7BinyPEmdw='");
}

}  // namespace
}  // namespace corvantix::embed
