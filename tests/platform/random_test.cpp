// Contract of the random port and the version 4 UUID built on it.
#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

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

}  // namespace
}  // namespace corvantix::platform
