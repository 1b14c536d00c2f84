// The front-end build as the executable carries it, whatever its file names are.
#include "embed/frontend_assets.h"

#include <gtest/gtest.h>

#include "embed/asset_server.h"
#include "embed/brotli_decode.h"

namespace corvantix::embed {
namespace {

TEST(EmbedFrontEnd, ServesThePageAtTheRoot) {
  const auto served = serve_asset(frontend_assets(), "/");
  ASSERT_TRUE(served.ok()) << served.error();
  EXPECT_EQ(served->media_type, "text/html");
  // Looks for the element in the decompressed bytes, so a page served still compressed would fail
  // here.
  EXPECT_NE(served->bytes.find("<div id=\"root\"></div>"), std::string::npos);
}

TEST(EmbedFrontEnd, EveryEntryIsFoundByItsKeyAndDecompresses) {
  const AssetTable& table = frontend_assets();
  // An empty table would let the loop below pass unchecked.
  ASSERT_FALSE(table.slots.empty());
  for (const AssetEntry& entry : table.slots) {
    ASSERT_EQ(entry.key.substr(0, 1), "/");
    // Comparing addresses, not contents, also catches two entries that share a key.
    EXPECT_EQ(find_asset(table, entry.key), &entry) << entry.key;
    EXPECT_TRUE(brotli_decompress(entry.data).has_value()) << entry.key;
  }
}

TEST(EmbedFrontEnd, CarriesTheScriptBundlesHashSource) {
  const std::string_view hash = frontend_assets().script_hash;
  // The length is 53: eight characters of prefix, the digest and the closing quote. It is asserted
  // first because back() needs a text that is not empty.
  ASSERT_EQ(hash.size(), 8 + 44 + 1) << hash;  // a SHA-256 digest is 44 Base64 characters
  EXPECT_EQ(hash.substr(0, 8), "'sha256-");
  EXPECT_EQ(hash.back(), '\'');
}

}  // namespace
}  // namespace corvantix::embed
