// The module rows as the dispatcher calls them: argument decoding and JSON answers.
#include "commands/module_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "commands/app_state.h"
#include "modules/catalogue_fixture.h"
#include "runtime/event_sink.h"
#include "runtime/runtime.h"
#include "settings/powershell_allowed.h"
#include "wire/json.h"

namespace corvantix::commands {
namespace {

// Installs the fixture's host for the rows, which read the process-wide one, and puts
// the default back afterwards.
class ModuleCommands : public ::testing::Test {
 protected:
  ModuleCommands() { install_catalogue_host(fixture_.host()); }
  // The body runs before the members are destroyed, so the process-wide host is replaced while
  // fixture_ still exists. The PowerShell switch is process-wide too, and a test that turns it off
  // would otherwise affect the tests after it.
  ~ModuleCommands() override {
    install_catalogue_host({});
    settings::set_powershell_allowed(true);
  }

  // Looks the row up by name and calls its body directly on the test's thread, without a
  // dispatcher. An unknown name comes back as the error "no row". The arguments must be valid
  // JSON, because the parsed value is used even after the check on it has failed.
  Result<std::string> call(std::string_view name, const std::string& args_json) {
    const auto rows = module_commands();
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const CommandSpec& r) { return r.name == name; });
    if (row == rows.end()) return make_error("no row");
    EXPECT_EQ(row->mode, Mode::synchronous);
    Result<wire::Json> args = wire::parse_json(args_json);
    EXPECT_TRUE(args.ok());
    CommandEnv env{state_, runtime_, events_, fixture_.ctx()};
    return row->body(env, wire::Arguments(*args));
  }

  testing::CatalogueFixture fixture_;
  AppState state_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{1, 1}};
  runtime::EventSink events_;
};

TEST_F(ModuleCommands, ListingAnswersTheCatalogueAsAJsonArray) {
  Result<std::string> answer = call("list_modules", "{}");
  ASSERT_TRUE(answer.ok()) << answer.error();
  Result<wire::Json> list = wire::parse_json(*answer);
  ASSERT_TRUE(list.ok());
  // Counts the catalogue before any user module is saved; the refresh test expects 14 after saving
  // one, so the two numbers change together.
  ASSERT_EQ(list->size(), 13u);
  EXPECT_EQ((*list)[0].at("builtin"), true);
  // Ties the answer to the shared state: the listing must have left the same manifests in state_.
  EXPECT_EQ(*answer, serialize_manifest_list(state_.manifests.snapshot()));
}

TEST_F(ModuleCommands, SavingAnswersThePathAsJsonTextAndRefreshShowsTheModule) {
  // The manifest travels as a string that itself holds JSON, hence the escaped inner quotes.
  Result<std::string> saved =
      call("save_user_module",
           R"({"manifestJson":"{\"id\":\"mine\",\"name\":\"M\",\"engine\":\"json\"}"})");
  ASSERT_TRUE(saved.ok()) << saved.error();
  // The module's id, "mine", becomes the folder name under the user directory.
  EXPECT_EQ(*saved, wire::quote(fixture_.user_dir() + "\\mine\\manifest.json"));
  Result<std::string> refreshed = call("refresh_modules", "{}");
  ASSERT_TRUE(refreshed.ok());
  EXPECT_EQ(wire::parse_json(*refreshed)->size(), 14u);
}

TEST_F(ModuleCommands, SavingReadsTheProcessWidePowerShellSwitch) {
  settings::set_powershell_allowed(false);
  Result<std::string> saved =
      call("save_user_module", R"({"manifestJson":"{\"id\":\"ps\",\"engine\":\"powershell\"}"})");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(),
            "PowerShell modules are disabled. Enable them in Settings → Advanced before saving a "
            "PowerShell scan.");
}

TEST_F(ModuleCommands, AMissingOrMistypedArgumentIsRefusedBeforeTheBodyRuns) {
  // Covers an absent key and a number where text is expected.
  for (const std::string args : {"{}", R"({"manifestJson":5})"}) {
    Result<std::string> saved = call("save_user_module", args);
    ASSERT_FALSE(saved.ok()) << args;
    // Finding the text at position 0 is a prefix test; the decoder's detail after the colon is
    // left open.
    EXPECT_EQ(
        saved.error().rfind("invalid args `manifestJson` for command `save_user_module`: ", 0), 0u)
        << saved.error();
  }
  // No user folder means that no save got as far as writing.
  EXPECT_FALSE(fixture_.ctx().fs->exists(fixture_.user_dir()));
}

TEST_F(ModuleCommands, OpeningTheFolderAnswersItsPath) {
  // The launcher has to be swapped before the call, since the row receives this context through
  // its environment.
  fixture_.ctx().processes = std::make_unique<testing::RecordingLauncher>();
  Result<std::string> answer = call("open_modules_folder", "{}");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, wire::quote(fixture_.user_dir()));
}

}  // namespace
}  // namespace corvantix::commands
