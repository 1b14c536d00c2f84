// Starting an uninstaller: the command line built from the chosen text alone, the
// refusals, the search of a bare program name, and a real start of a recording fake in
// a folder whose name has spaces.
#include "apps/uninstaller_launch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/fake_uninstaller.h"
#include "common/fake_ports.h"
#include "core/winpath.h"

namespace corvantix::apps {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Follows a stored uninstall command from text to running process. parse_uninstall_launch splits
// the program from its arguments or refuses the text, resolve_uninstall_program turns a bare name
// into a path, and launch_uninstaller picks the normal or the quiet command and starts it. Its
// failures are returned as text inside UninstallResult. The start tests run a fake program that
// records its arguments, so they can check what arrived on the other side and not just what was
// sent.
const std::string kGuid = "{1A2B3C4D-0000-1111-2222-333344445555}";

// Quoting the program fixes where it ends: given an unquoted path with spaces, Windows would try
// several splits. The white space around the command is dropped and the gap after the program
// becomes one space, as the tab case shows; the arguments themselves are not touched.
TEST(UninstallLaunchLine, ProgramAlwaysQuotedAndTheRestVerbatim) {
  struct Case {
    const char* label;
    // A std::string, not a C string, because the NUL case needs an explicit length; a plain
    // literal would end at the NUL and the case would test an ordinary path.
    std::string command;
    // `program` is the bare path without quotes, while `line` is the full command line with them.
    // Both are empty for a refusal, and the loop decides by `line`.
    std::optional<std::string> program, line;  // none: refused
  } cases[] = {
      {"quoted path with arguments",
       "\"C:\\Program Files\\Acme\\unins000.exe\" /SILENT /LOG=\"C:\\x y.txt\"",
       "C:\\Program Files\\Acme\\unins000.exe",
       "\"C:\\Program Files\\Acme\\unins000.exe\" /SILENT /LOG=\"C:\\x y.txt\""},
      {"unquoted path with a space: cut there", "C:\\Program Files\\Acme\\remove.exe /S",
       "C:\\Program", "\"C:\\Program\" Files\\Acme\\remove.exe /S"},
      {"bare msiexec", "MsiExec.exe /X" + kGuid + " /quiet /norestart", "MsiExec.exe",
       "\"MsiExec.exe\" /X" + kGuid + " /quiet /norestart"},
      {"nothing after the program", "  C:\\Apps\\remove.exe\t", "C:\\Apps\\remove.exe",
       "\"C:\\Apps\\remove.exe\""},
      {"a tab before the rest", "C:\\Apps\\remove.exe\t/x", "C:\\Apps\\remove.exe",
       "\"C:\\Apps\\remove.exe\" /x"},
      {"a NUL", std::string("C:\\Apps\\remove.exe\0 /x", 21), std::nullopt, std::nullopt},
      {"an unclosed quote", "\"C:\\Apps\\remove.exe /x", std::nullopt, std::nullopt},
      {"an empty quoted program", "\"\" /x", std::nullopt, std::nullopt},
      {"a program holding a quote", "C:\\Apps\\re\"move.exe /x", std::nullopt, std::nullopt},
      {"a slash path", "C:/Apps/remove.exe /x", "C:/Apps/remove.exe", "\"C:/Apps/remove.exe\" /x"},
      // Anything but a drive letter, ":" and a separator would be found through the
      // current folder, another machine or a device.
      {"a relative path", "sub\\rec3.exe /rel", std::nullopt, std::nullopt},
      {"a quoted relative path", "\"sub dir\\rec3.exe\" /rel", std::nullopt, std::nullopt},
      {"a climb", "..\\x.exe", std::nullopt, std::nullopt},
      {"a drive without a separator", "C:x.exe /S", std::nullopt, std::nullopt},
      {"the current drive's root", "\\Apps\\remove.exe", std::nullopt, std::nullopt},
      {"a share", "\\\\host\\share\\remove.exe", std::nullopt, std::nullopt},
      {"a device form", "\\\\?\\C:\\Apps\\remove.exe", std::nullopt, std::nullopt},
      {"an NT form", "\\??\\C:\\Apps\\remove.exe", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Result<UninstallLaunch> launch = parse_uninstall_launch(c.command);
    if (!c.line) {
      // Fatal, because asking for the error of a successful parse makes no sense; in the same way
      // the success branch below stops before it would dereference a failed one.
      ASSERT_FALSE(launch.ok());
      EXPECT_EQ(launch.error(), kUnparsableUninstallCommand);
      continue;
    }
    ASSERT_TRUE(launch.ok()) << launch.error();
    EXPECT_EQ(launch->program, *c.program);
    EXPECT_EQ(launch->command_line, *c.line);
  }
}

class UninstallerLaunch : public ::testing::Test {
 protected:
  // Builds a record in which just the two commands vary, so each test states what it depends on.
  InstalledApp app(std::optional<std::string> normal, std::optional<std::string> quiet) {
    InstalledApp a;
    a.id = "HKLM::" + kGuid;
    a.name = "Acme";
    a.uninstall_string = std::move(normal);
    a.quiet_uninstall_string = std::move(quiet);
    return a;
  }
  testing::TempRoot root_;
};

TEST_F(UninstallerLaunch, StartsTheChosenCommandWithItsArgumentsAsWritten) {
  const std::string fake =
      testing::install_fake_uninstaller(root_, root_.path("Fake App\\unins000.exe"));
  // The quoted "a b" at the end shows whether argument boundaries survive: it has to reach the
  // fake as one argument, [a b].
  const std::string quiet = "\"" + fake + "\" /X" + kGuid + " /quiet /norestart \"a b\"";
  UninstallResult result =
      launch_uninstaller(root_.ctx(), app("\"" + fake + "\" /normal", quiet), true);
  // The normal command carries /normal, so starting the wrong one would show in the recorded
  // arguments as well as in `command`.
  EXPECT_EQ(result, (UninstallResult{"HKLM::" + kGuid, true, std::nullopt, quiet}));
  EXPECT_THAT(testing::recorded_calls(root_, fake),
              ElementsAre("[/X" + kGuid + "] [/quiet] [/norestart] [a b]"));
}

TEST_F(UninstallerLaunch, QuietWithoutAQuietCommandStartsTheNormalOne) {
  const std::string fake =
      testing::install_fake_uninstaller(root_, root_.path("Fake App\\remove.exe"));
  // The blanks around and inside the text must not disturb finding the program, yet they must
  // still be there in the reported command.
  const std::string normal = " \"" + fake + "\"   /remove ";
  UninstallResult result = launch_uninstaller(root_.ctx(), app(normal, std::nullopt), true);
  EXPECT_TRUE(result.launched) << result.error.value_or("");
  EXPECT_EQ(result.command, normal);  // as stored, untrimmed
  EXPECT_THAT(testing::recorded_calls(root_, fake), ElementsAre("[/remove]"));
}

TEST_F(UninstallerLaunch, FailuresComeBackInTheResult) {
  struct Case {
    const char* label;
    std::optional<std::string> normal;
    // What the result reports as the command: the stored text when one was chosen, even if it
    // could not be parsed or started, and an empty text when there was none or just white space.
    std::string command;
    // Compared as a substring, since the system's own message differs between platforms; error 2
    // means "file not found" both on Windows and as a Linux errno.
    std::string error;  // a part of it
  } cases[] = {
      {"no command", std::nullopt, "", std::string(kNoUninstallCommand)},
      {"a blank command", "  \t", "", std::string(kNoUninstallCommand)},
      {"an unclosed quote", "\"C:\\x\\remove.exe /S", "\"C:\\x\\remove.exe /S",
       std::string(kUnparsableUninstallCommand)},
      // Cut at the space: C:\Program does not exist, the system says so.
      {"a path with a space, unquoted", root_.path("Fake App\\remove.exe") + " /S",
       root_.path("Fake App\\remove.exe") + " /S", "(os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UninstallResult result = launch_uninstaller(root_.ctx(), app(c.normal, std::nullopt), false);
    EXPECT_FALSE(result.launched);
    EXPECT_EQ(result.command, c.command);
    // Fatal, because the next line dereferences the error.
    ASSERT_TRUE(result.error.has_value());
    EXPECT_THAT(*result.error, HasSubstr(c.error));
  }
}

TEST_F(UninstallerLaunch, ABareNameIsLookedForInTheSystemFoldersFirst) {
  const std::string system32 = root_.ctx().processes->system_program("MsiExec.exe");
#ifndef _WIN32
  // The stand-in drive has no msiexec.exe until the test puts one in each folder.
  root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"SystemRoot", root_.path("Windows")}});
  // At this point the file exists in the Windows folder alone, so the search has to fall through
  // to it. The check must come before the System32 copy is written, because that copy wins from
  // then on. The environment holds nothing but SystemRoot, so no search path can supply another
  // match.
  const std::string windows = root_.write("Windows\\MsiExec.exe", "MZ");
  EXPECT_EQ(resolve_uninstall_program(root_.ctx(), "MsiExec.exe"), windows);
  ASSERT_TRUE(root_.ctx().fs->create_directories(winpath::parent(system32)).ok());
  ASSERT_TRUE(root_.ctx().fs->write_file(system32, "MZ").ok());
#endif
  const std::optional<std::string> found = resolve_uninstall_program(root_.ctx(), "MsiExec.exe");
  ASSERT_TRUE(found.has_value());
  // Letter case is ignored because the name found may be spelled differently from the one asked
  // for.
  EXPECT_TRUE(eq_ignore_ascii_case(*found, system32)) << *found;
  // The name is given without its extension here and must still lead to the .exe file.
  EXPECT_TRUE(eq_ignore_ascii_case(*resolve_uninstall_program(root_.ctx(), "msiexec"), system32));
  // A full path comes back unchanged, although the test creates no such file; the search is for
  // bare names.
  EXPECT_EQ(resolve_uninstall_program(root_.ctx(), "C:\\Apps\\x.exe"), "C:\\Apps\\x.exe");
  EXPECT_EQ(resolve_uninstall_program(root_.ctx(), "corvantix-no-such-uninstaller.exe"),
            std::nullopt);
}

// The absent error is written as null and not left out, so a reader can rely on finding the key.
TEST(UninstallResultJson, KeysInOrderAndANullError) {
  EXPECT_EQ(wire::encode(UninstallResult{"HKCU::a", true, std::nullopt, "x"}),
            "{\"id\":\"HKCU::a\",\"launched\":true,\"error\":null,\"command\":\"x\"}");
}

}  // namespace
}  // namespace corvantix::apps
