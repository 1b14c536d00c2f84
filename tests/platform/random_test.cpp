// Contract of the random port and the version 4 UUID built on it.
#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

TEST(RandomPort, UuidsAreVersionFourWithTheRfcVariant) {
  testing::TempRoot root;
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = uuid_v4(*root.ctx().random);
    ASSERT_EQ(id.size(), 36u) << id;
    for (size_t pos = 0; pos < id.size(); ++pos) {
      if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
        ASSERT_EQ(id[pos], '-') << id;
      } else {
        ASSERT_TRUE(is_lower_hex(id[pos])) << id;
      }
    }
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(RandomPort, FillCoversTheWholeBuffer) {
  testing::TempRoot root;
  // Each byte stays zero with chance 1/256 per fill; 8 fills all leaving one zero is
  // beyond chance.
  std::vector<std::uint8_t> ever_set(4096, 0);
  for (int round = 0; round < 8; ++round) {
    std::vector<std::uint8_t> buf(4096, 0);
    root.ctx().random->fill(buf.data(), buf.size());
    for (size_t i = 0; i < buf.size(); ++i) ever_set[i] |= buf[i];
  }
  EXPECT_TRUE(std::all_of(ever_set.begin(), ever_set.end(), [](std::uint8_t b) { return b != 0; }));
}

// Hands out its calls' count in every byte, so each fill is told apart.
class CountingRandom final : public Random {
 public:
  void fill(std::uint8_t* out, std::size_t size) const override {
    ++calls;
    std::fill(out, out + size, static_cast<std::uint8_t>(calls));
    sizes.push_back(size);
  }
  mutable int calls = 0;
  mutable std::vector<std::size_t> sizes;
};

TEST(RandomPort, ABatchFillsOncePerFewHundredIdsAndFormatsEachAsVersionFour) {
  CountingRandom counting;
  UuidBatch batch(counting);
  EXPECT_EQ(counting.calls, 0);  // nothing is drawn before the first id
  std::vector<std::string> ids;
  for (int i = 0; i < 600; ++i) ids.push_back(batch.next());
  EXPECT_EQ(counting.calls, 3);
  EXPECT_EQ(counting.sizes, (std::vector<std::size_t>{4096, 4096, 4096}));
  // The first fill's bytes are all 1: the version and variant bits are set on top.
  EXPECT_EQ(ids.front(), "01010101-0101-4101-8101-010101010101");
  EXPECT_EQ(ids[255], ids.front());
  EXPECT_EQ(ids[256], "02020202-0202-4202-8202-020202020202");
  EXPECT_EQ(ids[599], "03030303-0303-4303-8303-030303030303");

  testing::TempRoot root;
  UuidBatch real(*root.ctx().random);
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = real.next();
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4') << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace corvantix::platform
