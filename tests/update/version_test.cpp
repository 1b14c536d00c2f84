// Whether a manifest's version is offered over the running "0.5.1": Semantic
// Versioning 2.0.0 precedence, build metadata as the last tie-break, and no offer for a
// version that does not parse.
#include "update/version.h"

#include <gtest/gtest.h>

namespace corvantix::update {
namespace {

TEST(UpdateVersion, IsNewerThanTheRunningVersion) {
  struct Case {
    const char* offered;
    bool newer;
  } cases[] = {
      {"0.5.2", true},
      {"0.6.0-beta.1", true},   // a pre-release of a later version
      {"v0.6.0", true},         // one leading lower-case v is dropped
      {"0.5.1+build.7", true},  // build metadata ranks above none
      {"1.0.0", true},
      {"0.10.0", true},  // numeric, not text order
      {"0.5.1", false},
      {"v0.5.1", false},
      {"0.5.1-rc.1", false},  // a pre-release ranks below its release
      {"0.4.9", false},
      {"0.5.0+build.99", false},
      // Does not parse, so could be anything, a downgrade included: never offered.
      {"0.6", false},
      {"V0.6.0", false},
      {"vv0.6.0", false},
      {"", false},
      {"0.4", false},
      {" 0.6.0", false},
      {"0.6.0 ", false},
      {"00.6.0", false},
      {"0.6.0-01", false},  // leading zero in a numeric pre-release
      {"0.6.0-", false},
      {"0.6.0+", false},
      {"0.6.0-beta..1", false},
      {"0.6.0-be$ta", false},
      {"99999999999999999999.0.0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_newer_version(c.offered, "0.5.1"), c.newer) << '"' << c.offered << '"';
  }
}

TEST(UpdateVersion, OrdersByPrecedenceThenBuildMetadata) {
  // Each ranks strictly above the one before it.
  const char* ascending[] = {
      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
      "1.0.0+1",      "1.0.0+01",      "1.0.0+2",          "1.0.0+10",
      "1.0.0+10.a",   "1.0.0+a",       "1.0.0+b",          "1.0.1-0",
  };
  for (std::size_t i = 1; i < std::size(ascending); ++i) {
    auto lower = parse_semver(ascending[i - 1]);
    auto higher = parse_semver(ascending[i]);
    ASSERT_TRUE(lower && higher) << ascending[i - 1] << " / " << ascending[i];
    EXPECT_LT(compare_semver(*lower, *higher), 0) << ascending[i - 1] << " < " << ascending[i];
    EXPECT_GT(compare_semver(*higher, *lower), 0) << ascending[i] << " > " << ascending[i - 1];
  }
  auto same = parse_semver("2.1.3-rc.1+exp.sha.5114f85");
  ASSERT_TRUE(same);
  EXPECT_EQ(compare_semver(*same, *same), 0);
}

}  // namespace
}  // namespace corvantix::update
