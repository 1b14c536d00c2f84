// The kind of a version jump, and the dotted numbers it is read from.
#include "packages/version_bump.h"

#include <gtest/gtest.h>

namespace corvantix::packages {
namespace {

TEST(VersionBump, ClassifiesByTheFirstDifferingNumber) {
  struct Case {
    const char* current;
    const char* available;
    const char* kind;
  } cases[] = {
      {"1.2.3", "1.2.4", "patch"},
      {"1.2", "1.3.0", "minor"},               // the shorter list padded with zeros
      {"V2.0", "3", "major"},                  // a leading V dropped
      {"1.0", "1.0.0", "other"},               // equal once padded
      {"2.0", "1.9", "major"},                 // the direction is not looked at
      {"1.2.3.4", "1.2.3.5", "patch"},         // past the third number
      {"1.0.0-beta", "1.0.0", "other"},        // the pre-release part ignored
      {"1.0.0+build.7", "1.0.1", "patch"},     // the build part ignored
      {"latest", "1.0", "other"},              // a word
      {">=1.0", "2.0", "other"},               // a comparison sign
      {"vV1.5", "1.6", "minor"},               // every leading v or V dropped
      {"", "1.0", "other"},                    // an empty current version (npm)
      {" 1.2.3\t", "1.2.4", "patch"},          // white space trimmed
      {"1..2", "1.0.2", "other"},              // an empty piece
      {"18446744073709551615", "1", "major"},  // the largest 64-bit number
      {"18446744073709551616", "1", "other"},  // one more does not fit
      {"Unknown", "4.1", "other"},             // what winget prints for an unknown version
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " -> " + c.available);
    EXPECT_EQ(classify_version_bump(c.current, c.available), c.kind);
  }
}

TEST(VersionBump, ReadsOnlyPlainDottedNumbers) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(parse_version_components("v10.0.1-rc.1"), V({10, 0, 1}));
  EXPECT_EQ(parse_version_components("\u00a0"
                                     "7"),
            V({7}));  // Unicode white space trimmed
  EXPECT_EQ(parse_version_components("v"), std::nullopt);
  EXPECT_EQ(parse_version_components("1.2a"), std::nullopt);
  EXPECT_EQ(parse_version_components("-1"), std::nullopt);
  EXPECT_EQ(parse_version_components("  "), std::nullopt);
}

}  // namespace
}  // namespace corvantix::packages
