// The bounds of a page request: each check's exact text, in the order the checks run,
// and the values just inside each bound.
#include "forensics/request_validation.h"

#include <gtest/gtest.h>

namespace corvantix::forensics {
namespace {

// Checks validate_read_request, which returns nothing for an acceptable request and otherwise the
// text of the first check that failed. This helper gives a request that passes, and the tests
// change it: the refusal table mostly breaks one rule at a time, and the second test sets values
// at their limits and expects no text. Together they pin both sides of a bound, such as 64 letters
// of id passing and 65 being refused.
ForensicReadRequest request(std::string id = "usb-history") {
  ForensicReadRequest r;
  r.artifact_id = std::move(id);
  return r;
}

// Whole seconds since 1970. The result is dereferenced unchecked, so the argument must be a time
// that UtcTime can hold.
UtcTime utc_at(std::int64_t seconds) { return *UtcTime::from_parts(seconds, 0); }

TEST(ValidateReadRequest, RefusesWithTheFirstFailedChecksText) {
  constexpr std::int64_t kDay = 86400;
  constexpr std::int64_t kT0 = 1709280900;
  // Starts from a fresh passing request for each case, so the text that comes back is owed to the
  // change alone and no case affects another.
  auto with = [](auto change) {
    ForensicReadRequest r = request();
    change(r);
    return r;
  };
  struct Case {
    const char* rule;
    ForensicReadRequest r;
    const char* text;
  } cases[] = {
      {"empty id", request(""), "artifact_id is empty"},
      {"65 letters", request(std::string(65, 'a')), "artifact_id too long (65 > 64)"},
      {"a leading dash", request("-lnk"), "artifact_id has malformed dashes"},
      {"a doubled dash", request("lnk--decoder"), "artifact_id has malformed dashes"},
      {"a trailing dash", request("lnk-"), "artifact_id has trailing dash"},
      {"an upper-case letter", request("Lnk"), "artifact_id contains invalid char 'L'"},
      {"a blank", request("lnk decoder"), "artifact_id contains invalid char ' '"},
      {"a tab", request("lnk\tdecoder"), "artifact_id contains invalid char '\\t'"},
      {"a quote", request("lnk'"), "artifact_id contains invalid char '\\''"},
      {"a NUL", request(std::string("ab\0c", 4)), "artifact_id contains invalid char '\\0'"},
      {"a combining mark", request("e\xCC\x81"), "artifact_id contains invalid char '\\u{301}'"},
      {"a control", request("a\x7f"), "artifact_id contains invalid char '\\u{7f}'"},
      {"a no-break space", request("a\xC2\xA0"), "artifact_id contains invalid char '\\u{a0}'"},
      {"a printable letter as it is", request("caf\xC3\xA9"),
       "artifact_id contains invalid char '\xC3\xA9'"},
      {"the id is checked before the window", with([&](ForensicReadRequest& r) {
         // Both the id and the window are wrong here, and the id's text must win; swapping the two
         // checks would return the window's text.
         r.artifact_id = "A";
         r.query.since = utc_at(kT0);
         r.query.until = utc_at(kT0);
       }),
       "artifact_id contains invalid char 'A'"},
      {"since equal to until", with([&](ForensicReadRequest& r) {
         // Equal ends are refused too, as the window must have some length.
         r.query.since = utc_at(kT0);
         r.query.until = utc_at(kT0);
       }),
       "query.since must be strictly before query.until"},
      {"3650 days and one second", with([&](ForensicReadRequest& r) {
         r.query.since = utc_at(kT0);
         // The text shows whole days, so it reads "3650 days > max 3650", but the comparison must
         // use the exact span or the extra second would slip through.
         r.query.until = utc_at(kT0 + 3650 * kDay + 1);
       }),
       "query window too wide (3650 days > max 3650)"},
      {"3650 days and one nanosecond", with([&](ForensicReadRequest& r) {
         // The start lies 999'999'999 ns into its second and the end is 3650 days and one second
         // after that second began, which leaves 3650 days and 1 ns. Whole days alone would let
         // this pass.
         r.query.since = *UtcTime::from_parts(kT0, 999'999'999);
         r.query.until = *UtcTime::from_parts(kT0 + 3650 * kDay + 1, 0);
       }),
       "query window too wide (3650 days > max 3650)"},
      // Far wider than a span in nanoseconds can hold.
      {"a thousand years", with([&](ForensicReadRequest& r) {
         // 365242 days are about 3.16e19 ns, while a signed 64-bit count ends near 9.22e18. The
         // days have to be worked out without such a count, or the number in the text would be
         // wrong.
         r.query.since = utc_at(kT0 - 365242 * kDay);
         r.query.until = utc_at(kT0);
       }),
       "query window too wide (365242 days > max 3650)"},
      {"a named id with a dot",
       with([](ForensicReadRequest& r) { r.query.scope = NamedScope{"a.b"}; }),
       "scope.id contains invalid characters"},
      {"an empty named id", with([](ForensicReadRequest& r) { r.query.scope = NamedScope{""}; }),
       "scope.id length out of range"},
      {"an empty path", with([](ForensicReadRequest& r) { r.query.scope = PathScope{""}; }),
       "scope.path is empty"},
      {"32769 bytes of path",
       with([](ForensicReadRequest& r) { r.query.scope = PathScope{std::string(32769, 'a')}; }),
       "scope.path is implausibly long"},
      {"a NUL in the path",
       with([](ForensicReadRequest& r) { r.query.scope = PathScope{std::string("C:\\\0x", 5)}; }),
       "scope.path contains NUL"},
      {"no records", with([](ForensicReadRequest& r) { r.limits.max_records = 0; }),
       "limits.max_records must be > 0"},
      {"past the record cap", with([](ForensicReadRequest& r) { r.limits.max_records = 100001; }),
       "limits.max_records 100001 exceeds hard cap 100000"},
      {"no time", with([](ForensicReadRequest& r) { r.limits.timeout_ms = 0; }),
       "limits.timeout_ms must be > 0"},
      {"past the time cap", with([](ForensicReadRequest& r) { r.limits.timeout_ms = 300001; }),
       "limits.timeout_ms 300001 exceeds hard cap 300000"},
      {"an empty cursor", with([](ForensicReadRequest& r) { r.cursor = ""; }),
       "cursor present but empty"},
      {"1025 bytes of cursor",
       with([](ForensicReadRequest& r) { r.cursor = std::string(1025, 'c'); }),
       "cursor too long (1025 > 1024)"},
      {"a blank in the cursor", with([](ForensicReadRequest& r) { r.cursor = "abc def"; }),
       "cursor contains whitespace or control characters"},
      {"an ideographic space (White_Space)",
       with([](ForensicReadRequest& r) { r.cursor = "a\xE3\x80\x80"; }),
       "cursor contains whitespace or control characters"},
      {"a C1 control", with([](ForensicReadRequest& r) { r.cursor = "a\xC2\x85"; }),
       "cursor contains whitespace or control characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    std::optional<std::string> refused = validate_read_request(c.r);
    // The value must be present before it is dereferenced; a request that wrongly passes ends the
    // test here.
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, c.text);
  }
}

TEST(ValidateReadRequest, PassesTheValuesJustInsideEachBound) {
  constexpr std::int64_t kT0 = 1709280900;
  // Each value in this request is the largest its check allows, so an off-by-one in one of the
  // comparisons makes it fail.
  ForensicReadRequest r = request(std::string(64, 'a'));
  r.query.since = utc_at(kT0);
  r.query.until = utc_at(kT0 + 3650 * 86400);
  r.query.scope = PathScope{std::string(32768, 'p')};
  // The caps themselves pass: 100000 records and 300000 milliseconds, one less than the refused
  // values in the table.
  r.limits = {100000, 300000};
  r.cursor = std::string(1024, 'c');
  EXPECT_EQ(validate_read_request(r), std::nullopt);
  // Exactly 3650 days, the later end's fraction below the earlier's.
  r.query.since = *UtcTime::from_parts(kT0, 5);
  // The seconds differ by exactly 3650 days, but the fractions go from 5 ns to 4 ns, so the span
  // is 1 ns short of the limit. A check that looked only at whether the fractions differ would
  // refuse it.
  r.query.until = *UtcTime::from_parts(kT0 + 3650 * 86400, 4);
  EXPECT_EQ(validate_read_request(r), std::nullopt);

  // Digits and single inner dashes are fine in an id.
  ForensicReadRequest one_sided = request("a1-b2-c3");
  one_sided.query.until = utc_at(0);  // only one end given: no window check
  // A named scope may use capitals, which artifact_id refuses, and 64 of them are still within its
  // length.
  one_sided.query.scope = NamedScope{std::string(64, 'Z')};
  // One is the smallest value either limit takes, as zero is refused.
  one_sided.limits = {1, 1};
  one_sided.cursor = "\xE2\x80\x8B";  // U+200B is a format character, not White_Space
  EXPECT_EQ(validate_read_request(one_sided), std::nullopt);
}

}  // namespace
}  // namespace corvantix::forensics
