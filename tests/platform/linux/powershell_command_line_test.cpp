// Every script as the Windows ports hand it to powershell.exe: one "-Command" argument
// of a CreateProcessW command line, quoted by quote_windows_arg. Split again by the rules
// powershell.exe reads its command line with (those of CommandLineToArgvW), each script
// comes back whole, double quotes and backslashes before them included, and the line
// stays within the 32767 characters CreateProcessW takes.
#include <gtest/gtest.h>

#include "common/script_list.h"
#include "core/text.h"
#include "platform/linux/windows_args.h"
#include "platform/process.h"

namespace corvantix::platform {
namespace {

TEST(PowerShellCommandLine, EveryScriptReachesPowerShellWhole) {
  const std::string program = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
  std::size_t with_double_quotes = 0;
  for (const ScriptFile& script : every_script()) {
    SCOPED_TRACE(std::string(script.path));
    const std::vector<std::string> args = {"-NoProfile",       "-NonInteractive",
                                           "-ExecutionPolicy", "Bypass",
                                           "-Command",         std::string(script.text)};
    const std::string line = build_windows_command_line(program, args);
    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(linux_standin::split_windows_args(line), expected);
    EXPECT_LT(utf8_to_utf16(line).size(), 32767u);
    if (script.text.find('"') != std::string_view::npos) ++with_double_quotes;
  }
  EXPECT_GT(with_double_quotes, 0u);
}

// The awkward places of the rules: backslashes before a quote and at the end, a quote
// at each end, runs of blanks, line breaks.
TEST(PowerShellCommandLine, DoubleQuotesSurviveEveryNeighbour) {
  const std::string texts[] = {
      "Write-Output \"a  b\"",
      "\"C:\\dir\\\" + 'x'",
      "'C:\\dir\\'",
      "\"\"",
      "\"lead and trail\"",
      "a\\\\\"b\"\\\\",
      "first \"line\"\r\nsecond\t\"line\"",
  };
  for (const std::string& text : texts) {
    const std::string line = build_windows_command_line("powershell.exe", {"-Command", text});
    EXPECT_EQ(linux_standin::split_windows_args(line),
              (std::vector<std::string>{"powershell.exe", "-Command", text}))
        << line;
  }
}

}  // namespace
}  // namespace corvantix::platform
