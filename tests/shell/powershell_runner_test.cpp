// run_powershell over recorded PowerShell output.
#include "shell/powershell_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/fake_ports.h"

namespace corvantix {
namespace {

using ::testing::ElementsAre;

// Fills in the PowerShell port alone and hands its ownership to the context.
platform::Context with_powershell(std::unique_ptr<platform::PowerShell> ps) {
  platform::Context ctx;
  ctx.powershell = std::move(ps);
  return ctx;
}

TEST(RunPowerShell, PassesTheScriptAsOneCommandArgumentToWindowsPowerShell) {
  auto ps = testing::RecordedPowerShell::printing("x");
  // Taken before the move. Moving the unique_ptr does not relocate the object, so the pointer
  // stays valid for as long as ctx lives.
  auto* recorded = ps.get();
  auto ctx = with_powershell(std::move(ps));
  (void)run_powershell(ctx, "Get-Item 'a b'; \"q\"");
  auto requests = recorded->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].flavor, platform::PowerShellFlavor::Windows);
  // The quotes, the space and the semicolon arrive in one argument, neither escaped nor split.
  EXPECT_THAT(requests[0].args, ElementsAre("-Command", "Get-Item 'a b'; \"q\""));
}

TEST(RunPowerShell, CleansTheRecordedOutput) {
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
  // In the code page case the bytes FC and DF are not valid UTF-8. Each is replaced by its own
  // U+FFFD, written EF BF BD, so two marks appear.
  for (const auto& c : cases) {
    auto ctx = with_powershell(testing::RecordedPowerShell::printing(c.out));
    EXPECT_EQ(run_powershell(ctx, "x"), c.expected) << ::testing::PrintToString(c.out);
  }
}

TEST(RunPowerShell, IgnoresExitCodeAndStandardError) {
  auto ctx = with_powershell(std::make_unique<testing::RecordedPowerShell>(
      platform::ProcessOutput{1, "partial\n", "Get-Thing : failed"}));
  // The caller gets what was printed before the failure and cannot tell from the string that the
  // script failed.
  EXPECT_EQ(run_powershell(ctx, "x"), "partial");
}

TEST(RunPowerShell, IsEmptyWhenPowerShellCannotStart) {
  auto ctx = with_powershell(std::make_unique<testing::RecordedPowerShell>(
      make_error("The system cannot find the file specified. (os error 2)")));
  // A failed start gives the same empty string as a script that prints nothing.
  EXPECT_EQ(run_powershell(ctx, "x"), "");
}

}  // namespace
}  // namespace corvantix
