// The launch script and the reading of what it prints: hostile paths reach the worker as
// exactly one argument each, and every transcript gives the caller the right outcome.
#include "elevated/launch_script.h"

#include <gtest/gtest.h>

#include "support/powershell_literal_reader.h"

namespace corvantix::elevated {
namespace {

// 64 hex digits, the length of a SHA-256 digest in hex. It holds no blank or quote, so the script
// passes it without inner double quotes.
constexpr const char* kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Pins the script byte for byte, including the line prefixes that the transcript reader looks for.
// PID comes before the wait and EXIT after it. On an error the loop walks the inner exceptions to
// the first Win32Exception for its native code, and the code stays 0 if there is none.
TEST(LaunchScript, IsTheKnownScript) {
  EXPECT_EQ(compose_launch_script("C:\\Program Files\\Corvantix\\corvantix.exe",
                                  "C:\\Temp\\corvantix-elev-1.json", kDigest),
            "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8\n"
            "$ErrorActionPreference='Stop'\n"
            "try {\n"
            "  $p = Start-Process -FilePath 'C:\\Program Files\\Corvantix\\corvantix.exe' "
            "-ArgumentList @('--elevated-worker','\"C:\\Temp\\corvantix-elev-1.json\"','" +
                std::string(kDigest) +
                "') -Verb RunAs -WindowStyle Hidden -PassThru\n"
                "  \"PID:$($p.Id)\"\n"
                "  $p.WaitForExit()\n"
                "  \"EXIT:$($p.ExitCode)\"\n"
                "} catch {\n"
                "  $e = $_.Exception; $code = 0\n"
                "  while ($e -ne $null) { if ($e -is [System.ComponentModel.Win32Exception]) "
                "{ $code = $e.NativeErrorCode; break }; $e = $e.InnerException }\n"
                "  \"ERRCODE:$code\"\n"
                "  \"ERR:$($_.Exception.Message)\"\n"
                "}");
}

// Reads the -FilePath literal and the -ArgumentList literals back as PowerShell would,
// and joins the arguments as Start-Process does (spaces, no quoting of its own).
struct ReadBack {
  std::string program;
  // Arguments joined by one space, so quotes that are missing around a path with blanks would show
  // here.
  std::string command_line;
  std::string rest_of_line;  // what follows the argument list
};

// Takes the script apart again with the PowerShell literal reader. If the program literal cannot
// be read, all three fields stay empty and the caller's comparisons fail.
ReadBack read_back(const std::string& script) {
  ReadBack out;
  // 10 is the length of "-FilePath " with its blank, so the position lands on the opening quote.
  const std::size_t file_at = script.find("-FilePath ") + 10;
  auto program = testing::read_powershell_literal(script, file_at);
  if (!program) return out;
  out.program = program->value;
  // The search begins behind the program literal, so an "@(" inside the executable's path cannot
  // be taken for the argument list.
  std::size_t at = script.find("@(", program->end) + 2;
  for (;;) {
    auto arg = testing::read_powershell_literal(script, at);
    if (!arg) break;
    out.command_line += (out.command_line.empty() ? "" : " ") + arg->value;
    at = arg->end;
    // Anything but a comma ends the list and stays unconsumed, so the rest of the line begins with
    // the closing parenthesis.
    if (script[at] != ',') break;
    ++at;
  }
  out.rest_of_line = script.substr(at, script.find('\n', at) - at);
  return out;
}

// PowerShell accepts the typographic single quotes U+2018 to U+201B as string delimiters, just
// like the apostrophe. A path that holds one would end its literal early unless the quote is
// doubled, and the remainder would run as script.
TEST(LaunchScript, HostilePathsReachTheWorkerWhole) {
  struct Case {
    const char* label;
    std::string executable;
    std::string temp;
  };
  const Case cases[] = {
      {"apostrophe", "C:\\Users\\O'Brien\\corvantix.exe", "C:\\Users\\O'Brien\\Temp"},
      {"left single quote", "C:\\a\u2018b\\corvantix.exe", "C:\\a\u2018b"},
      {"right single quote", "C:\\Users\\O\u2019Brien\\c.exe", "C:\\Users\\O\u2019Brien\\Temp"},
      {"low single quote", "C:\\a\u201Ab\\c.exe", "C:\\a\u201Ab"},
      {"reversed single quote", "C:\\a\u201Bb\\c.exe", "C:\\a\u201Bb"},
      {"space", "C:\\Program Files\\c.exe", "C:\\Users\\Ann Lee\\AppData\\Local\\Temp"},
      {"all at once", "C:\\x ' \u2019 \u2018\\c.exe", "C:\\x '\u201A\u201B ;$(calc)\\T"},
  };
  for (const Case& c : cases) {
    const std::string task = c.temp + "\\corvantix-elev-1.json";
    const ReadBack back = read_back(compose_launch_script(c.executable, task, kDigest));
    EXPECT_EQ(back.program, c.executable) << c.label;
    // The double quotes belong to the argument itself. Without them, the blank in "Ann Lee" would
    // split the task path in two for the worker.
    EXPECT_EQ(back.command_line, "--elevated-worker \"" + task + "\" " + kDigest) << c.label;
    // Shows that the list ended where it should and that no part of a path spilled over into the
    // options.
    EXPECT_EQ(back.rest_of_line, ") -Verb RunAs -WindowStyle Hidden -PassThru") << c.label;
  }
}

// Feeds the lines in order and turns the decision into text. No decision means that the transcript
// holds no error and the caller may go on to the result file.
std::string outcome_of(const std::vector<std::string>& lines) {
  LaunchTranscript transcript;
  for (const std::string& line : lines) transcript.add_line(line);
  auto decision = transcript.decision();
  return decision ? format_elevated_run_error(*decision) : "read the result";
}

TEST(LaunchTranscript, EachTranscriptGivesItsOutcome) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    std::string outcome;
  };
  // Exit codes are signed 32-bit values: -2147483648 still fits, while 2147483648 is one past the
  // top and gives -1, as do letters and an empty value. Errors outrank exit lines, and a repeated
  // line replaces the earlier one. The byte-order mark is a literal of its own because a hex
  // escape takes all hex digits that follow, so the E of ERRCODE or EXIT would be read as part of
  // \xBF.
  const Case cases[] = {
      {"ended with 0", {"PID:42", "EXIT:0"}, "read the result"},
      {"a declined prompt",
       {"ERRCODE:1223",
        "ERR:This command cannot be run due to the error: The operation was canceled by the user."},
       "Elevation cancelled (UAC declined)"},
      {"cancel in capitals", {"ERR:CANCEL"}, "Elevation cancelled (UAC declined)"},
      {"cancel inside a word", {"ERR:was cancelled"}, "Elevation cancelled (UAC declined)"},
      {"a localized decline counts by its code",
       {"ERRCODE:1223", "ERR:Der Vorgang wurde durch den Benutzer abgebrochen."},
       "Elevation cancelled (UAC declined)"},
      // The UTF-8 console may lead its output with a byte-order mark.
      {"a byte-order mark before the first line",
       {"\xEF\xBB\xBF"
        "ERRCODE:1223",
        "ERR:Der Vorgang wurde durch den Benutzer abgebrochen."},
       "Elevation cancelled (UAC declined)"},
      {"a byte-order mark before the exit line",
       {"\xEF\xBB\xBF"
        "EXIT:0"},
       "read the result"},
      {"another error",
       {"ERRCODE:2", "ERR:The system cannot find the file specified."},
       "Failed to launch elevated worker: The system cannot find the file specified."},
      {"an error beats an exit line of 0",
       {"PID:1", "EXIT:0", "ERR:boom"},
       "Failed to launch elevated worker: boom"},
      {"the later error counts",
       {"ERR:first", "ERR:  second  "},
       "Failed to launch elevated worker: second"},
      {"exit 5", {"PID:7", "EXIT:5"}, "Elevated worker exited with code 5"},
      {"indented, spaces around", {"   EXIT:   5  "}, "Elevated worker exited with code 5"},
      {"a plus sign", {"EXIT:+5"}, "Elevated worker exited with code 5"},
      {"a negative code", {"EXIT:-1073741510"}, "Elevated worker exited with code -1073741510"},
      {"nothing behind EXIT:", {"EXIT:"}, "Elevated worker exited with code -1"},
      {"letters", {"EXIT:five"}, "Elevated worker exited with code -1"},
      {"beyond 32 bits", {"EXIT:2147483648"}, "Elevated worker exited with code -1"},
      {"the lowest code", {"EXIT:-2147483648"}, "Elevated worker exited with code -2147483648"},
      {"the later exit counts", {"EXIT:3", "EXIT:0"}, "read the result"},
      {"no exit line",
       {"PID:9", "hello"},
       "Failed to launch elevated worker: elevated wrapper produced no EXIT line"},
      {"no output", {}, "Failed to launch elevated worker: elevated wrapper produced no EXIT line"},
      {"prefixes match in their letter case only",
       {"exit:0", "err:x"},
       "Failed to launch elevated worker: elevated wrapper produced no EXIT line"},
      {"a line that is not UTF-8 ends the reading",
       {"PID:1", "\xFF\xFE", "EXIT:0"},
       "Failed to launch elevated worker: elevated wrapper produced no EXIT line"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome_of(c.lines), c.outcome) << c.label;
}

TEST(ElevatedRunError, DebugFormNamesTheVariantAndItsValue) {
  EXPECT_EQ(elevated_run_error_debug(ElevatedRunError::user_declined()), "UserDeclined");
  EXPECT_EQ(elevated_run_error_debug(ElevatedRunError::worker_failed(-3)), "WorkerFailed(-3)");
  EXPECT_EQ(elevated_run_error_debug(ElevatedRunError::launch_failed("a \"b\"\\\n")),
            "LaunchFailed(\"a \\\"b\\\"\\\\\\n\")");
  EXPECT_EQ(elevated_run_error_debug(ElevatedRunError::io("x")), "Io(\"x\")");
  EXPECT_EQ(format_elevated_run_error(ElevatedRunError::io("x")), "I/O error: x");
  EXPECT_EQ(format_elevated_run_error(ElevatedRunError::parse("y")),
            "Cannot parse elevated worker result: y");
  EXPECT_EQ(format_elevated_run_error(ElevatedRunError::no_result()),
            "Elevated worker produced no result");
}

}  // namespace
}  // namespace corvantix::elevated
