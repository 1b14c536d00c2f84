// run_powershell over recorded PowerShell output.
#include "common/powershell_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/fake_ports.h"

namespace corvantix {
namespace {

using ::testing::ElementsAre;

// Feeds recorded PowerShell results through run_powershell and run_powershell_result and checks
// the text or error that comes back. Each test moves a fake into a Context, which then owns it,
// and passes that context to the function under test. run_powershell gives plain text, cleaned and
// trimmed, and turns a failed launch into an empty string. run_powershell_result leaves white
// space and a leading mark in the output and can answer with an error instead.
platform::Context with_powershell(std::unique_ptr<platform::PowerShell> ps) {
  platform::Context ctx;
  ctx.powershell = std::move(ps);
  return ctx;
}

TEST(RunPowerShell, PassesTheScriptAsOneCommandArgumentToWindowsPowerShell) {
  auto ps = testing::RecordedPowerShell::printing("x");
  // Taken before the move, which leaves ps null; the pointer stays valid while ctx owns the fake.
  auto* recorded = ps.get();
  auto ctx = with_powershell(std::move(ps));
  (void)run_powershell(ctx, "Get-Item 'a b'; \"q\"");
  auto requests = recorded->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].flavor, platform::PowerShellFlavor::Windows);
  // Both kinds of quote and the semicolon must arrive inside one argument, with no escaping added.
  EXPECT_THAT(requests[0].args, ElementsAre("-Command", "Get-Item 'a b'; \"q\""));
}

TEST(RunPowerShell, CleansTheRecordedOutput) {
  // The byte-order mark is not white space, so trimming first would stop at it and leave the
  // spaces behind it.
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string out, expected;
  } cases[] = {
      {"True\r\n", "True"},
      {"  \t lines\r\nkept inside \r\n\r\n", "lines\r\nkept inside"},
      {bom + "value", "value"},
      {bom + bom + "value", bom + "value"},      // only the first mark goes
      {bom + "  padded  ", "padded"},            // trimmed after the mark is gone
      {"\xE3\x80\x80wide\xE2\x80\xA8", "wide"},  // Unicode white space
      {"Gr\xFC\xDF"
       "e\r\n",
       "Gr\xEF\xBF\xBD\xEF\xBF\xBD"
       "e"},  // a code page, not UTF-8
      {"", ""},
  };
  for (const auto& c : cases) {
    auto ctx = with_powershell(testing::RecordedPowerShell::printing(c.out));
    EXPECT_EQ(run_powershell(ctx, "x"), c.expected) << ::testing::PrintToString(c.out);
  }
}

TEST(RunPowerShell, IgnoresExitCodeAndStandardError) {
  auto ctx = with_powershell(std::make_unique<testing::RecordedPowerShell>(
      platform::ProcessOutput{1, "partial\n", "Get-Thing : failed"}));
  EXPECT_EQ(run_powershell(ctx, "x"), "partial");
}

TEST(RunPowerShell, IsEmptyWhenPowerShellCannotStart) {
  auto ctx = with_powershell(std::make_unique<testing::RecordedPowerShell>(
      make_error("The system cannot find the file specified. (os error 2)")));
  // The same answer as a run that printed nothing, so a caller that must tell the two apart needs
  // run_powershell_result.
  EXPECT_EQ(run_powershell(ctx, "x"), "");
}

// Error text counts only when the exit code is not zero and something is left of it after
// trimming. With exit code 1, " \r\n" trims to nothing and the output is returned, while "warning"
// with exit code 0 is ignored.
TEST(RunPowerShellResult, ReportsTheLaunchFailureAndTheErrorTextOfAFailedRun) {
  struct Case {
    const char* rule;
    Result<platform::ProcessOutput> answer;
    Result<std::string> expected;
  } cases[] = {
      {"cannot start", make_error("The system cannot find the file specified. (os error 2)"),
       make_error("powershell launch failed: The system cannot find the file specified. (os "
                  "error 2)")},
      {"failed with an error text",
       platform::ProcessOutput{1, "partial\n", "\r\n  WUA_ERROR: x  \r\n"},
       make_error("WUA_ERROR: x")},
      {"failed without an error text", platform::ProcessOutput{1, " [] \r\n", " \r\n"},
       std::string(" [] \r\n")},
      {"an error text of a run that ended well", platform::ProcessOutput{0, "[]", "warning"},
       std::string("[]")},
      {"output kept untrimmed, invalid UTF-8 replaced",
       platform::ProcessOutput{0, "\xEF\xBB\xBF G\xFC \n", ""},
       std::string("\xEF\xBB\xBF G\xEF\xBF\xBD \n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    auto ctx = with_powershell(std::make_unique<testing::RecordedPowerShell>(c.answer));
    const Result<std::string> got = run_powershell_result(ctx, "x");
    // Stops here on a mismatch, because the branches below read the value or error of both
    // results.
    ASSERT_EQ(got.ok(), c.expected.ok());
    if (got) {
      EXPECT_EQ(*got, *c.expected);
    } else {
      EXPECT_EQ(got.error(), c.expected.error());
    }
  }
}

}  // namespace
}  // namespace corvantix
