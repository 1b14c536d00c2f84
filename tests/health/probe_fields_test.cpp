// The reading rules every probe shares: fields, strict numbers and their defaults.
#include "health/probe_fields.h"

#include <gtest/gtest.h>

namespace corvantix::health {
namespace {

TEST(ProbeFields, SplitsAtEverySeparatorOrIntoAtMostN) {
  using V = std::vector<std::string_view>;
  // Empty text gives one empty field, not an empty list.
  EXPECT_EQ(split_fields("", "|"), V{""});
  EXPECT_EQ(split_fields("a||b|", "|"), (V{"a", "", "b", ""}));
  // With a limit, the last field keeps the rest whole, separators included.
  EXPECT_EQ(split_fields("3|A | B | C", "|", 2), (V{"3", "A | B | C"}));
  // A two-character separator matches as a unit: the single bars stay in the first field, and the
  // limit of 2 leaves "23||9" unsplit.
  EXPECT_EQ(split_fields("Wi-Fi|866|x||23||9", "||", 2), (V{"Wi-Fi|866|x", "23||9"}));
  EXPECT_EQ(field_at(V{"a"}, 1), std::nullopt);
}

TEST(ProbeFields, NumbersReadStrictlyOrTakeTheirDefault) {
  struct Case {
    const char* text;
    std::uint8_t u8;
    std::uint32_t u32;
    std::int32_t i32;  // default -1
    double decimal;
  };
  // A value outside the target type takes the default instead of wrapping: 256 gives 0 as u8 but
  // 256 as u32. A leading plus is accepted, while blanks, trailing letters and a decimal comma
  // make the whole field unreadable.
  const Case cases[] = {
      {"42", 42, 42, 42, 42},
      {"+7", 7, 7, 7, 7},
      {"-7", 0, 0, -7, -7},
      {"255", 255, 255, 255, 255},
      {"256", 0, 256, 256, 256},
      {"4294967296", 0, 0, -1, 4294967296.0},
      {"-2147483648", 0, 0, -2147483647 - 1, -2147483648.0},
      {"2147483648", 0, 2147483648u, -1, 2147483648.0},
      {"", 0, 0, -1, 0},
      {"+", 0, 0, -1, 0},
      {"-", 0, 0, -1, 0},
      {" 5", 0, 0, -1, 0},
      {"5x", 0, 0, -1, 0},
      {"--5", 0, 0, -1, 0},
      {"16.5", 0, 0, -1, 16.5},
      {"1e3", 0, 0, -1, 1000},
      {"12,5", 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(unsigned_field<std::uint8_t>(std::string_view(c.text)), c.u8);
    EXPECT_EQ(unsigned_field<std::uint32_t>(std::string_view(c.text)), c.u32);
    // The default of -1 lets an unreadable field be told from a real 0.
    EXPECT_EQ(signed_field(std::string_view(c.text), -1), c.i32);
    EXPECT_EQ(decimal_field(std::string_view(c.text)), c.decimal);
  }
  // An absent field takes the caller's default just as unreadable text does.
  EXPECT_EQ(unsigned_field<std::uint32_t>(std::nullopt, 99), 99u);
}

TEST(ProbeFields, DecimalsAreWrittenRounded) {
  EXPECT_EQ(decimal_text(15.94, 1), "15.9");
  EXPECT_EQ(decimal_text(16, 1), "16.0");
  // Rounded, not truncated, which would give 475.
  EXPECT_EQ(decimal_text(475.8, 0), "476");
  EXPECT_EQ(decimal_text(0, 0), "0");
}

}  // namespace
}  // namespace corvantix::health
