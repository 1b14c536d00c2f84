// The two rows of installed programs as the dispatcher calls them: the listing's JSON,
// uninstall_app's launch of a recording fake and its audit lines.
#include "commands/app_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/apps_fixture.h"
#include "apps/fake_uninstaller.h"
#include "apps/uninstaller_launch.h"
#include "cleanup/audit_log.h"
#include "cleanup/cleanup_fixture.h"
#include "commands/app_state.h"
#include "commands/command_table.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "wire/json.h"

namespace corvantix::commands {
namespace {

using platform::RegistryHive;
using ::testing::ElementsAre;

// The hex letters are upper case here, so the lower-case copy that a test puts in an uninstall
// string shows which of the two spellings reaches the launched command.
const std::string kGuid = "{1A2B3C4D-0000-1111-2222-333344445555}";

// Calls the row bodies directly against a registry, folder and audit log that belong to one test.
// root_ has to stay the first member, because registry_ is built from it and members are built in
// the order of their declaration.
class AppCommands : public ::testing::Test {
 protected:
  // Looks the body up by name and runs it in this thread, without the command table, so a row's
  // mode plays no part. An unknown name comes back as the error "no row". args_json has to be
  // valid JSON, as *args is read even after the EXPECT has failed.
  Result<std::string> call(std::string_view name, const std::string& args_json) {
    AppBody body = app_command_body(name);
    if (body == nullptr) return make_error("no row");
    Result<wire::Json> args = wire::parse_json(args_json);
    EXPECT_TRUE(args.ok()) << args_json;
    CommandEnv env{state_, runtime_, runtime::EventSink(queue_), root_.ctx()};
    const AppPorts ports{registry_.registry(), locks_, registry_.sources()};
    return body(env, wire::Arguments(*args), ports);
  }
  // The key is created in the current user's hive, yet the program's id reads "HKLM::" plus the
  // subkey: the prefix is the label of the UninstallRoot, not the hive. A failed ASSERT leaves
  // this helper only, and the test goes on.
  void add(const std::string& subkey, const std::map<std::string, std::string>& texts) {
    const std::string key = registry_.test().key("HKLM") + "\\" + subkey;
    ASSERT_TRUE(registry_.registry().create_key(RegistryHive::current_user, key).ok());
    for (const auto& [name, text] : texts) {
      ASSERT_TRUE(
          registry_.registry()
              .set_value(RegistryHive::current_user, key, platform::registry_text_value(name, text))
              .ok());
    }
  }
  // The time stamps differ from run to run, so they are emptied here and the expected entries
  // carry "" in that place. The order of the log is kept.
  std::vector<cleanup::AuditEntry> audit() {
    std::vector<cleanup::AuditEntry> entries = cleanup::read_audit_log(root_.ctx());
    for (auto& e : entries) e.ts.clear();
    return entries;
  }

  testing::CleanupRoot root_;
  testing::AppsRegistry registry_{root_.root()};
  testing::InProcessLocks locks_;
  AppState state_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{1, 1}};
  std::shared_ptr<runtime::OutboundQueue> queue_ = std::make_shared<runtime::OutboundQueue>();
};

TEST(AppRows, ModesOfTheTwoRows) {
  const CommandTable& table = built_command_table();
  ASSERT_NE(table.find("list_installed_apps"), nullptr);
  EXPECT_EQ(table.find("list_installed_apps")->mode, Mode::background);
  ASSERT_NE(table.find("uninstall_app"), nullptr);
  EXPECT_EQ(table.find("uninstall_app")->mode, Mode::synchronous);
}

TEST_F(AppCommands, QuietUninstallStartsTheSynthesisedMsiexecCommandAndAuditsIt) {
  // The copy bears the name msiexec.exe, and its folder name has a space, so the launch works only
  // if the quoted program path is kept in one piece.
  const std::string fake =
      testing::install_fake_uninstaller(root_.root(), root_.path("Fake Msi\\msiexec.exe"));
  // The stored command asks for /I with the GUID in lower case. The expected launch has /X joined
  // to the GUID as the key name spells it, followed by /quiet and /norestart.
  add(kGuid, {{"DisplayName", "Acme Paintbrush Studio"},
              {"UninstallString", "\"" + fake + "\" /I " + ascii_lower(kGuid)}});
  Result<std::string> answer =
      call("uninstall_app", "{\"appId\":\"HKLM::" + kGuid + "\",\"quiet\":true}");
  ASSERT_TRUE(answer.ok()) << answer.error();
  const std::string command = "\"" + fake + "\" /X" + kGuid + " /quiet /norestart";
  EXPECT_EQ(*answer,
            wire::encode(apps::UninstallResult{"HKLM::" + kGuid, true, std::nullopt, command}));
  // The launched program runs on its own, so this waits until its line is written. Three pairs of
  // brackets show that it received three separate arguments. The call also removes the fake, so it
  // comes after the launch and not before.
  EXPECT_THAT(testing::recorded_calls(root_.root(), fake),
              ElementsAre("[/X" + kGuid + "] [/quiet] [/norestart]"));
  EXPECT_THAT(audit(), ElementsAre(cleanup::AuditEntry{
                           "", "uninstall-quiet", "Acme Paintbrush Studio (id=HKLM::" + kGuid + ")",
                           0, true, std::nullopt}));
}

TEST_F(AppCommands, AFailedLaunchIsAuditedWithTheIdAsTheNameOfANamelessProgram) {
  // The quoted program name is empty, so the command names nothing that could be started.
  add("Nameless", {{"DisplayName", ""}, {"UninstallString", "\"\" /x"}});
  Result<std::string> answer =
      call("uninstall_app", "{\"appId\":\"HKLM::Nameless\",\"quiet\":false}");
  // A launch that fails is still an ordinary answer: the Result is ok, and the failure is told by
  // the false and the reason inside the JSON. Only an id that is not found, or bad arguments, give
  // an error Result in these tests.
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, wire::encode(apps::UninstallResult{
                         "HKLM::Nameless", false, std::string(apps::kUnparsableUninstallCommand),
                         "\"\" /x"}));
  EXPECT_THAT(audit(), ElementsAre(cleanup::AuditEntry{
                           "", "uninstall", "HKLM::Nameless (id=HKLM::Nameless)", 0, false,
                           std::string(apps::kUnparsableUninstallCommand)}));
}

TEST_F(AppCommands, AnUnknownIdIsRefusedAndAudited) {
  // The id of this program is "HKLM::Known"; the first case below differs from it in a single
  // letter's case and must not match.
  add("Known", {{"DisplayName", "Known"}, {"UninstallString", "C:\\x\\remove.exe"}});
  struct Case {
    const char* args;
    const char* error;
  } cases[] = {
      {"{\"appId\":\"HKLM::known\",\"quiet\":true}", "App not found: HKLM::known"},  // exact bytes
      {"{\"appId\":\"\",\"quiet\":false}", "App not found: "},
  };
  for (const Case& c : cases) {
    Result<std::string> answer = call("uninstall_app", c.args);
    ASSERT_FALSE(answer.ok()) << c.args;
    EXPECT_EQ(answer.error(), c.error);
  }
  // With no program found, the entry holds the bare id, without the "(id=...)" part. The first
  // call asked for a quiet run, yet its entry reads "uninstall" and not "uninstall-quiet".
  EXPECT_THAT(
      audit(),
      ElementsAre(cleanup::AuditEntry{"", "uninstall", "HKLM::known", 0, false, "app not found"},
                  cleanup::AuditEntry{"", "uninstall", "", 0, false, "app not found"}));
  // Arguments are checked before the registry is read or the log written.
  EXPECT_FALSE(call("uninstall_app", "{\"appId\":\"HKLM::Known\"}").ok());
  EXPECT_EQ(audit().size(), 2u);
}

TEST_F(AppCommands, ListingAnswersTheEnrichedEntriesAsJson) {
  const std::string folder = root_.path("Apps\\Known");
  // 3000 bytes are 2.93 KiB, which the listing rounds up to the 3 expected below.
  root_.write("Apps\\Known\\known.exe", std::string(3000, 'x'));
  add("Known", {{"DisplayName", "Known"},
                {"InstallLocation", folder},
                {"InstallDate", "20200101"},
                {"UninstallString", "C:\\x\\remove.exe"}});
  Result<std::string> answer = call("list_installed_apps", "{}");
  ASSERT_TRUE(answer.ok()) << answer.error();
  apps::InstalledApp want;
  want.id = "HKLM::Known";
  want.name = "Known";
  want.install_date = "20200101";
  want.install_location = folder;
  want.estimated_size_kb = 3;
  want.uninstall_string = "C:\\x\\remove.exe";
  want.source = "HKLM";
  // The whole text is compared, so a field that `want` leaves unset has to be unset in the answer
  // too.
  EXPECT_EQ(*answer, "[" + wire::encode(want) + "]");
}

}  // namespace
}  // namespace corvantix::commands
