// expand_path with a fixed profile folder and an environment that compares names
// exactly, so that the upper-cased second lookup shows.
#include "modules/expand_path.h"

#include <gtest/gtest.h>

#include "common/fake_ports.h"

namespace corvantix {
namespace {

using platform::KnownFolder;

platform::Context paths_context(std::map<std::string, std::string> env, bool with_profile = true) {
  platform::Context ctx;
  std::map<KnownFolder, std::string> folders;
  if (with_profile) folders[KnownFolder::Profile] = "C:\\Users\\tester";
  ctx.folders = std::make_unique<testing::FixedFolders>(std::move(folders));
  ctx.env = std::make_unique<testing::ExactEnvironment>(std::move(env));
  return ctx;
}

TEST(ExpandPath, ExpandsTheHomeFolderAndVariables) {
  auto ctx = paths_context({
      {"USERPROFILE", "C:\\Users\\tester"},
      {"TEMP", "C:\\T"},
      {"TMP", "D:\\M"},
      {"LOCALAPPDATA", "C:\\Users\\tester\\AppData\\Local"},
      {"RAW", "50%~%TEMP%"},
      {"Mixed", "exact"},
      {"MIXED", "upper"},
  });
  struct Case {
    std::string text, expanded;
  } cases[] = {
      {"", ""},
      {"%USERPROFILE%\\Downloads", "C:\\Users\\tester\\Downloads"},
      {"%NOPE%\\x", "%NOPE%\\x"},
      {"50%", "50%"},
      {"a%b", "a%b"},
      {"%TEMP%%TMP%", "C:\\TD:\\M"},
      {"%temp%\\x", "C:\\T\\x"},  // looked up again in upper case
      {"%Mixed%", "exact"},       // the name as written wins
      {"~", "C:\\Users\\tester"},
      {"~\\Downloads", "C:\\Users\\tester\\Downloads"},
      {"~Downloads", "C:\\Users\\testerDownloads"},
      {"~/x", "C:\\Users\\tester/x"},
      {"~~", "C:\\Users\\tester~"},
      {"x~", "x~"},
      {"%TEMP%\\~", "C:\\T\\~"},
      {"%RAW%\\y", "50%~%TEMP%\\y"},  // values are not read again
      {"%TEMP%\\a%b", "C:\\T\\a%b"},  // an unclosed "%" copies the rest
      {"%%", "%%"},
      {"a%%TEMP%", "a%%TEMP%"},  // "%%" is an empty name, then "TEMP%" is unclosed
      {"%NOPE%%TEMP%", "%NOPE%C:\\T"},
      {"%LOCALAPPDATA%\\..\\x", "C:\\Users\\tester\\AppData\\Local\\..\\x"},  // no clean-up
      {" %TEMP% ", " C:\\T "},                                                // no trimming
  };
  for (const auto& c : cases) EXPECT_EQ(expand_path(ctx, c.text), c.expanded) << c.text;
}

TEST(ExpandPath, KeepsTheTildeWhenTheProfileFolderIsUnresolved) {
  auto ctx = paths_context({}, /*with_profile=*/false);
  EXPECT_EQ(expand_path(ctx, "~\\x"), "~\\x");
}

TEST(ExpandPath, AsksTheNameAsWrittenThenUpperCased) {
  auto env = std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{});
  auto* recorded = env.get();
  platform::Context ctx = paths_context({});
  ctx.env = std::move(env);
  EXPECT_EQ(expand_path(ctx, "%appData%"), "%appData%");
  EXPECT_EQ(recorded->asked(), (std::vector<std::string>{"appData", "APPDATA"}));
}

TEST(ExpandPath, UpperCasesNonAsciiNamesForTheSecondLookup) {
  struct Case {
    std::string written, upper;
  } cases[] = {
      {"stra\xC3\x9F"
       "e",
       "STRASSE"},                       // ß -> SS
      {"\xC3\xA4pfel", "\xC3\x84PFEL"},  // ä
      {"\xC3\xBF", "\xC5\xB8"},          // ÿ -> Ÿ
      {"\xC2\xB5", "\xCE\x9C"},          // micro sign -> Greek Mu
      {"\xC5\x82\xC3\xB3"
       "d\xC5\xBA",
       "\xC5\x81\xC3\x93"
       "D\xC5\xB9"},                                             // łódź
      {"\xC4\xB1", "I"},                                         // dotless i
      {"\xCF\x83\xCE\xBF\xCF\x82", "\xCE\xA3\xCE\x9F\xCE\xA3"},  // σος, final sigma
      {"\xCE\xAC\xCF\x8E", "\xCE\x86\xCE\x8F"},                  // tonos vowels
      {"\xD0\xBF\xD1\x83\xD1\x82\xD1\x8C", "\xD0\x9F\xD0\xA3\xD0\xA2\xD0\xAC"},  // путь
      {"\xD1\x91\xD1\x97", "\xD0\x81\xD0\x87"},                                  // ё ї
      {"\xD2\x91", "\xD2\x90"},                                                  // ґ
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},                                          // no case: kept
  };
  for (const auto& c : cases) {
    auto ctx = paths_context({{c.upper, "found"}});
    EXPECT_EQ(expand_path(ctx, "%" + c.written + "%"), "found") << c.written;
  }
}

}  // namespace
}  // namespace corvantix
