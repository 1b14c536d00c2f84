// The boot report from recorded outputs of its script: the averages, the records carried
// over in the script's order, and every output that is not exactly one Wrap object.
#include "health/boot_report.h"

#include <gtest/gtest.h>

#include "health/report_scripts.h"
#include "support/fake_powershell.h"
#include "wire/json.h"

namespace corvantix::health {
namespace {

// The numbers are texts pasted in without quotes, so a caller can also pass what a number must not
// be, such as "-5", "4e4" or a quoted "\"40000\"".
std::string boot_start(const std::string& ts, const std::string& boot,
                       const std::string& main = "1", const std::string& post = "2") {
  return R"({"ts":")" + ts + R"(","bootMs":)" + boot + R"(,"mainMs":)" + main + R"(,"postMs":)" +
         post + "}";
}

TEST(BootReport, ThreeStartsAverageRoundedDownAndTheNewestIsTheLast) {
  // The average is (50001 + 40000 + 30000) / 3 = 40000.33, cut to 40000. The script lists the
  // newest start first, so the last boot time is that of the first event, 50001. The keys "extra"
  // and "note" are unknown and are skipped without failing the parse.
  const BootReport report = parse_boot_report(
      R"({"events":[)" +
      boot_start("2026-12-16T08:00:00.1234567+01:00", "50001", "30000", "20001") + "," +
      boot_start("2026-12-15T08:00:00.0000000+01:00", "40000") + "," +
      boot_start("2026-12-14T08:00:00.0000000+01:00", "30000") +
      R"(],"deg":[{"ts":"2026-12-16T08:00:01.0000000+01:00","category":"Driver",)"
      R"("name":"nvlddmkm","impactMs":900,"extra":[1]},)"
      R"({"ts":"t","category":"Service","name":"Spooler","impactMs":12}],"note":"ignored"})");
  // Compares the encoded text, which also fixes the key names and their order. Timestamps pass
  // through unparsed: the seven digits of the fraction, the offset and even a plain "t" stay as
  // they are.
  EXPECT_EQ(wire::encode(report),
            R"({"events":[{"timestamp":"2026-12-16T08:00:00.1234567+01:00","bootTimeMs":50001,)"
            R"("mainPathMs":30000,"postBootMs":20001},)"
            R"({"timestamp":"2026-12-15T08:00:00.0000000+01:00","bootTimeMs":40000,)"
            R"("mainPathMs":1,"postBootMs":2},)"
            R"({"timestamp":"2026-12-14T08:00:00.0000000+01:00","bootTimeMs":30000,)"
            R"("mainPathMs":1,"postBootMs":2}],)"
            R"("degradations":[{"timestamp":"2026-12-16T08:00:01.0000000+01:00",)"
            R"("category":"Driver","name":"nvlddmkm","impactMs":900},)"
            R"({"timestamp":"t","category":"Service","name":"Spooler","impactMs":12}],)"
            R"("averageMs":40000,"lastMs":50001})");
}

TEST(BootReport, OneStartIsBothTheAverageAndTheLast) {
  // White space and line breaks around the object are accepted, unlike the other text that the
  // next test puts there.
  const BootReport report =
      parse_boot_report("\r\n  {\"events\":[" + boot_start("a", "31337") + "],\"deg\":[]}\n");
  EXPECT_EQ(report.average_ms, 31337u);
  EXPECT_EQ(report.last_ms, 31337u);
  EXPECT_TRUE(report.degradations.empty());
}

TEST(BootReport, OutputThatIsNotExactlyOneWrapGivesTheEmptyReport) {
  // A complete degradation, so the case that uses it fails for one reason alone: the object stands
  // where a list belongs.
  const std::string good_deg = R"({"ts":"t","category":"Driver","name":"n","impactMs":5})";
  struct Case {
    const char* rule;
    std::string output;
  };
  const Case cases[] = {
      {"no output (no PowerShell)", ""},
      {"a negative number", R"({"events":[)" + boot_start("a", "-5") + R"(],"deg":[]})"},
      {"a fraction", R"({"events":[)" + boot_start("a", "40000.5") + R"(],"deg":[]})"},
      {"an exponent", R"({"events":[)" + boot_start("a", "4e4") + R"(],"deg":[]})"},
      {"a number as text", R"({"events":[)" + boot_start("a", "\"40000\"") + R"(],"deg":[]})"},
      {"a missing key of an event", R"({"events":[{"ts":"a","bootMs":1,"mainMs":1}],"deg":[]})"},
      {"a missing key of a degradation",
       R"({"events":[],"deg":[{"ts":"t","category":"Driver","impactMs":5}]})"},
      {"no deg list", R"({"events":[]})"},
      {"one record where a list belongs", R"({"events":[],"deg":)" + good_deg + "}"},
      {"a key given twice", R"({"events":[],"events":[],"deg":[]})"},
      {"text after the value", R"({"events":[],"deg":[]} WARNING: done)"},
      {"a warning before it", R"(WARNING: x {"events":[],"deg":[]})"},
  };
  // Comparing with a default report shows that nothing is kept from the readable part of a bad
  // output, such as the events next to a broken degradation.
  for (const Case& c : cases) {
    EXPECT_EQ(parse_boot_report(c.output), BootReport{}) << c.rule;
  }
}

// Goes through the whole path once: the script is run, its output parsed, and the one boot time of
// 7 comes back as the last.
TEST(BootReport, CollectsThroughWindowsPowerShellWithItsScript) {
  testing::TempRoot root;
  testing::FakePowerShell fake(root);
  if (!fake.installed()) GTEST_SKIP() << "it would replace the system's own PowerShell";
  fake.answer("boot", "#bom\n{\"events\":[" + boot_start("a", "7") + "],\"deg\":[]}");
  EXPECT_EQ(collect_boot_report(root.ctx()).last_ms, 7u);
  // One run with exactly the script that boot_report_script gives; a second run or an altered
  // script would fail here.
  ASSERT_EQ(fake.scripts().size(), 1u);
  EXPECT_EQ(fake.scripts()[0], boot_report_script());
}

}  // namespace
}  // namespace corvantix::health
