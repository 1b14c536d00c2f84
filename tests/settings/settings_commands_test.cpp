// The four settings commands through their bodies, with argument objects as the page
// sends them.
#include "commands/settings_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/powershell_allowed.h"
#include "wire/json.h"
#include "wire/reader.h"

namespace corvantix::commands {
namespace {

// ASSERT_TRUE cannot be used in a function that returns a value, so a bad text is recorded as a
// failure and a default Json lets the test go on.
wire::Json json(const char* text) {
  auto parsed = wire::parse_json(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : wire::Json();
}

// Folds both outcomes into one string, so that a single comparison checks either the reply text
// or, after "ERR ", the error.
std::string outcome(const Result<std::string>& r) { return r.ok() ? *r : "ERR " + r.error(); }

TEST(SettingsCommands, RowsAreSynchronousUnderTheirNames) {
  std::vector<std::string> names;
  for (const CommandSpec& row : settings_commands()) {
    names.emplace_back(row.name);
    EXPECT_EQ(row.mode, Mode::synchronous) << row.name;
    EXPECT_NE(row.body, nullptr) << row.name;
  }
  // Compared as a whole, so a missing, extra, renamed or reordered row fails.
  EXPECT_EQ(names, (std::vector<std::string>{"set_global_ignore_paths", "get_global_ignore_paths",
                                             "set_powershell_allowed", "get_powershell_allowed"}));
}

TEST(SettingsCommands, IgnorePathsAreStoredNormalisedAndReadBackWithoutSeparator) {
  settings::GlobalIgnorePaths paths;
  // The blank path and the one made of separators normalise to nothing, so two of the four are
  // read back. The unknown member x is ignored.
  const wire::Json args = json(R"({"paths":["  C:/Temp/Cache//  ","C:\\","   ","\\\\"],"x":1})");
  EXPECT_EQ(outcome(set_global_ignore_paths_body(wire::Arguments(args), paths)), "null");
  // The reply is JSON text, so a single backslash in a shown path appears doubled.
  EXPECT_EQ(outcome(get_global_ignore_paths_body(paths)), R"(["c:\\temp\\cache","c:"])");
  EXPECT_TRUE(paths.covers("c:\\temp\\cache\\file"));

  // An empty array is a valid argument that clears the list, unlike a missing or null one, which
  // is refused.
  const wire::Json clear = json(R"({"paths":[]})");
  EXPECT_EQ(outcome(set_global_ignore_paths_body(wire::Arguments(clear), paths)), "null");
  EXPECT_EQ(outcome(get_global_ignore_paths_body(paths)), "[]");
}

TEST(SettingsCommands, BadArgumentsAreRefusedAndChangeNothing) {
  settings::GlobalIgnorePaths paths;
  // Set directly in stored form, with the closing backslash that reading back removes.
  paths.replace({"keep\\"});
  const std::string prefix = "ERR invalid args `paths` for command `set_global_ignore_paths`: ";
  struct Case {
    const char* args;
    std::string want;
  };
  // In the last case a good path precedes the bad element. The array has to be converted in full
  // before anything is stored, or "a" would replace "keep".
  const Case cases[] = {
      {"{}", prefix + "command set_global_ignore_paths missing required key paths"},
      {R"({"paths":null})", prefix + "invalid type: null, expected a sequence"},
      {R"({"paths":["a",3]})", prefix + "invalid type: integer `3`, expected a string"},
  };
  for (const Case& c : cases) {
    const wire::Json args = json(c.args);
    EXPECT_EQ(outcome(set_global_ignore_paths_body(wire::Arguments(args), paths)), c.want)
        << c.args;
  }
  EXPECT_EQ(outcome(get_global_ignore_paths_body(paths)), R"(["keep"])");
}

TEST(SettingsCommands, PowerShellSwitchTakesOnlyABoolean) {
  // The switch is process-wide state, so these steps build on each other. It is turned off first
  // because a wrongly accepted "true" would then show as a change.
  const wire::Json off = json(R"({"allowed":false})");
  EXPECT_EQ(outcome(set_powershell_allowed_body(wire::Arguments(off))), "null");
  EXPECT_EQ(outcome(get_powershell_allowed_body()), "false");
  EXPECT_FALSE(settings::powershell_allowed());

  const wire::Json text = json(R"({"allowed":"true"})");
  EXPECT_EQ(outcome(set_powershell_allowed_body(wire::Arguments(text))),
            "ERR invalid args `allowed` for command `set_powershell_allowed`: invalid type: "
            "string \"true\", expected a boolean");
  EXPECT_EQ(outcome(get_powershell_allowed_body()), "false");

  const wire::Json on = json(R"({"allowed":true})");
  EXPECT_EQ(outcome(set_powershell_allowed_body(wire::Arguments(on))), "null");
  EXPECT_EQ(outcome(get_powershell_allowed_body()), "true");
}

}  // namespace
}  // namespace corvantix::commands
