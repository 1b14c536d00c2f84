// Serving requests from an embedded table: path handling, the fallbacks to the page,
// byte-identical files, and entries that do not decompress counting as missing.
#include "embed/asset_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embed/fixture_assets.h"
#include "embed/fixture_files.h"

namespace corvantix::embed {
namespace {

using testing::fixture_assets;
using testing::fixture_files;

// The fixture table with some entries' data (or keys) replaced.
class AlteredTable {
 public:
  // Each test gets its own copy of the slots, so its changes stay out of the shared fixture table.
  // The slots keep their order because the seed and displacements taken over in table() lead to
  // positions in it.
  AlteredTable() : slots_(fixture_assets().slots.begin(), fixture_assets().slots.end()) {}

  // Only the view is stored, so the text behind it has to outlive every lookup in the altered
  // table.
  AlteredTable& data(std::string_view key, std::string_view data) {
    entry(key).data = data;
    return *this;
  }
  // The slot is renamed, not erased. Erasing it would shift the slots behind it and break their
  // lookups; this way only the key comparison for the removed key fails.
  AlteredTable& remove(std::string_view key) {
    entry(key).key = "/removed";
    return *this;
  }
  AssetTable table() const {
    const AssetTable& base = fixture_assets();
    return AssetTable{slots_, base.displacements, base.seed, base.script_hash};
  }
  // Returns the stored, still compressed bytes from the unaltered fixture. The key must exist
  // there, since the lookup result is dereferenced at once.
  static std::string_view original(std::string_view key) {
    return find_asset(fixture_assets(), key)->data;
  }

 private:
  // Searches slot by slot and so needs no hash. An unknown key marks the test as failed but does
  // not stop it; the first slot is returned just to have a valid reference.
  AssetEntry& entry(std::string_view key) {
    for (AssetEntry& e : slots_) {
      if (e.key == key) return e;
    }
    ADD_FAILURE() << "no fixture entry " << key;
    return slots_.front();
  }
  std::vector<AssetEntry> slots_;
};

TEST(EmbedServe, RootServesThePageAsHtml) {
  const auto page = fixture_files().at("/index.html");
  for (const char* request : {"/", "", "/index.html", "//"}) {
    const auto served = serve_asset(fixture_assets(), request);
    ASSERT_TRUE(served.ok()) << request << ": " << served.error();
    EXPECT_EQ(served->bytes, page) << request;
    EXPECT_EQ(served->media_type, "text/html") << request;
  }
}

// The rows also fix the order of the steps. "/logo.svg%2F" loses no slash, because the trailing
// "/" is dropped before decoding, while "%2F%2Flogo.svg" finds its file, because leading slashes
// are reduced to one after decoding.
TEST(EmbedServe, RequestServesTheFirstPresentCandidate) {
  struct Case {
    std::string request;
    std::string served_key;
    std::string media_type;
  } cases[] = {
      {"/assets/style.css", "/assets/style.css", "text/css"},
      {"/assets/app.js", "/assets/app.js", "text/javascript"},
      {"/assets/mark.png", "/assets/mark.png", "image/png"},
      {"/logo.svg/", "/logo.svg", "image/svg+xml"},  // one trailing "/" is dropped
      {"//logo.svg", "/logo.svg", "image/svg+xml"},  // exactly one leading "/"
      {"logo.svg", "/logo.svg", "image/svg+xml"},
      {"/guide", "/guide.html", "text/html"},      // key + ".html"
      {"/docs", "/docs/index.html", "text/html"},  // key + "/index.html"
      {"/docs/", "/docs/index.html", "text/html"},
      {"/hello%20world.txt", "/hello world.txt", "application/octet-stream"},
      {"/assets%2Fstyle.css", "/assets/style.css", "text/css"},
      {"%2F%2Flogo.svg", "/logo.svg", "image/svg+xml"},
      {"/empty.txt", "/empty.txt", "application/octet-stream"},
      // Not in the set: the page itself.
      {"/settings", "/index.html", "text/html"},
      {"/assets/", "/index.html", "text/html"},
      {"/assets/missing.js", "/index.html", "text/html"},
      {"/logo.svg//", "/index.html", "text/html"},   // only one "/" is dropped
      {"/logo.svg%2F", "/index.html", "text/html"},  // decoded after the "/" is dropped
      {"/hello world.txt%20", "/index.html", "text/html"},
      {"/LOGO.SVG", "/index.html", "text/html"},  // keys compare exactly
      {"/guide.html.html", "/index.html", "text/html"},
  };
  const auto files = fixture_files();
  for (const auto& c : cases) {
    const auto served = serve_asset(fixture_assets(), c.request);
    ASSERT_TRUE(served.ok()) << c.request << ": " << served.error();
    // Comparing with the file behind served_key tells a real hit from a fallback to the page,
    // which succeeds as well.
    EXPECT_EQ(served->bytes, files.at(c.served_key)) << c.request;
    EXPECT_EQ(served->media_type, c.media_type) << c.request;
  }
}

TEST(EmbedServe, EveryFileComesBackByteIdentical) {
  const auto files = fixture_files();
  // Without this check an empty fixture folder would let the loop pass without testing anything.
  ASSERT_GE(files.size(), 10u);
  for (const auto& [key, content] : files) {
    const auto served = serve_asset(fixture_assets(), key);
    ASSERT_TRUE(served.ok()) << key << ": " << served.error();
    EXPECT_EQ(served->bytes.size(), content.size()) << key;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files; the size
    // check above gives the first hint.
    EXPECT_TRUE(served->bytes == content) << key;
  }
}

TEST(EmbedServe, EntryThatDoesNotDecompressCountsAsMissing) {
  // The noise file is stored uncompressible: its stream spans two 4,096-byte slices.
  const std::string_view noise = AlteredTable::original("/assets/noise.bin");
  // Makes sure that the cut at 4,096 bytes below really removes something.
  ASSERT_GT(noise.size(), 4096u);
  struct Case {
    std::string what;
    std::string_view data;
  } cases[] = {
      {"one byte short", noise.substr(0, noise.size() - 1)},
      {"cut at the first slice", noise.substr(0, 4096)},
      {"only the stream header", noise.substr(0, 2)},
      {"empty", std::string_view()},
      {"not a Brotli stream", "\xff\xff\xff\xff plain text"},
  };
  const auto page = fixture_files().at("/index.html");
  for (const auto& c : cases) {
    // A fresh table for each case keeps one case's damage out of the next.
    AlteredTable altered;
    altered.data("/assets/noise.bin", c.data);
    const auto served = serve_asset(altered.table(), "/assets/noise.bin");
    ASSERT_TRUE(served.ok()) << c.what << ": " << served.error();
    EXPECT_EQ(served->bytes, page) << c.what;
    // The request ends in ".bin", so "text/html" shows that the type follows the file served, not
    // the one asked for.
    EXPECT_EQ(served->media_type, "text/html") << c.what;
  }
}

TEST(EmbedServe, CorruptCandidateFallsThroughToTheNextOne) {
  AlteredTable altered;
  const std::string_view guide = AlteredTable::original("/guide.html");
  altered.data("/guide.html", guide.substr(0, guide.size() / 2));
  // "/guide" is no key, "/guide.html" is present but holds half a stream, and so the search goes
  // on until it reaches the page.
  const auto served = serve_asset(altered.table(), "/guide");
  ASSERT_TRUE(served.ok()) << served.error();
  EXPECT_EQ(served->bytes, fixture_files().at("/index.html"));
}

TEST(EmbedServe, FailsOnlyWhenEvenThePageIsMissing) {
  const std::string_view page = AlteredTable::original("/index.html");
  AlteredTable removed;
  removed.remove("/index.html");
  AlteredTable truncated;
  truncated.data("/index.html", page.substr(0, page.size() - 3));
  // The error names the path after clean-up: "/a%20b/" loses its trailing slash and is decoded to
  // "/a b". Both root spellings report "index.html" without a slash.
  struct Case {
    std::string request;
    std::string error;
  } cases[] = {
      {"/settings", "asset not found: /settings"},
      {"/", "asset not found: index.html"},
      {"", "asset not found: index.html"},
      {"/a%20b/", "asset not found: /a b"},
      {"/index.html", "asset not found: /index.html"},
  };
  // A removed page, a truncated page and an empty table must all give the same errors, so a
  // damaged page cannot be told from an absent one.
  for (const AssetTable& table : {removed.table(), truncated.table(), AssetTable{}}) {
    for (const auto& c : cases) {
      const auto served = serve_asset(table, c.request);
      ASSERT_FALSE(served.ok()) << c.request;
      EXPECT_EQ(served.error(), c.error);
    }
  }
  // Files other than the page are still served.
  const auto css = serve_asset(removed.table(), "/assets/style.css");
  ASSERT_TRUE(css.ok()) << css.error();
  EXPECT_EQ(css->media_type, "text/css");
}

}  // namespace
}  // namespace corvantix::embed
