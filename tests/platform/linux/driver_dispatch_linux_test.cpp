// The driver commands through the command driver on the stand-in: without PowerShell,
// with the recorded-output fake at its System32 path, and a removal handed to the
// stand-in worker, whose System32 holds a recording pnputil.
#include <gtest/gtest.h>

#include "cleanup/audit_log.h"
#include "commands/driver_harness.h"
#include "support/fake_powershell.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using wire::Json;

class DriverDispatch : public ::testing::Test {
 protected:
  // The variable is set in the test's own process, so it would carry over into later tests.
  // TearDown also runs after a failed ASSERT.
  void TearDown() override { root_.ctx().env->unset("CORVANTIX_STANDIN_UAC"); }

  Json reply(const std::string& request) {
    testing::ChildRun child = testing::run_driver_child(root_, {request});
    EXPECT_EQ(child.exit_code, 0) << child.err;
    for (const std::string& line : child.out) {
      auto message = wire::parse_json(line);
      // Lines that do not parse or carry no id are passed over; the first one with an id is the
      // reply.
      if (message && message->contains("id")) return *message;
    }
    // ADD_FAILURE does not end the test, so the caller goes on with a null value.
    ADD_FAILURE() << "no reply to " << request;
    return Json();
  }
  std::string install_pnputil() {
    const std::string pnputil = root_.ctx().processes->system_program("pnputil.exe");
    EXPECT_TRUE(testing::put_test_program(root_, "cvx_record", pnputil));
    // The recorder's call list lies beside the program. Without a call the file is absent, which
    // the declined case relies on.
    return pnputil + ".calls";
  }
  std::string audit() {
    return root_.ctx().fs->read_file(cleanup::audit_log_path(root_.ctx())).value_or("");
  }

  testing::TempRoot root_;
};

TEST_F(DriverDispatch, WithoutPowerShellTheStoreIsEmptyAndTheUpdatesSayWhy) {
  // Both replies are "ok" without PowerShell: the list is simply empty, while the updates carry
  // the reason in an "error" field.
  EXPECT_EQ(reply(R"({"id":1,"cmd":"list_drivers"})"), Json::parse(R"({"id":1,"ok":[]})"));
  EXPECT_EQ(reply(R"({"id":2,"cmd":"driver_updates_list"})"),
            Json::parse(R"({"id":2,"ok":{"entries":[],"byCategory":[],)"
                        R"("error":"powershell launch failed: PowerShell cannot be started"}})"));
}

TEST_F(DriverDispatch, TheStoreAndTheUpdatesComeFromTheFakesRecordings) {
  testing::FakePowerShell fake(root_);
  ASSERT_TRUE(fake.installed());
  fake.answer_when("store", "/enum-drivers",
                   R"([{"publishedName":"oem12.inf","originalName":"nv.inf","provider":"NVIDIA",)"
                   R"("class":"Display","date":"6/21/2006","version":"10.0.1","sizeBytes":0}])");
  fake.answer_when("wua", "Microsoft.Update.Session",
                   R"([{"title":"u","driverClass":"Net","hardwareID":"PCI\\A"}])");
  fake.answer_when("stale", "Win32_PnPSignedDriver",
                   R"([{"title":"s","driverClass":"Media","hardwareID":"pci\\a"},)"
                   R"({"title":"t","driverClass":"Unknown"},{"title":"v","driverClass":"Sound"}])");

  EXPECT_EQ(reply(R"({"id":1,"cmd":"list_drivers"})"),
            Json::parse(R"({"id":1,"ok":[{"publishedName":"oem12.inf","originalName":"nv.inf",)"
                        R"("provider":"NVIDIA","class":"Display","date":"6/21/2006",)"
                        R"("version":"10.0.1","sizeBytes":0}]})"));
  const Json updates = reply(R"({"id":2,"cmd":"driver_updates_list"})");
  ASSERT_TRUE(updates.contains("ok")) << updates.dump();
  std::vector<std::string> titles;
  for (const Json& e : updates["ok"]["entries"]) titles.push_back(e["title"]);
  // "s" is dropped because its hardware ID pci\a equals that of "u", PCI\A, when case is ignored.
  // "t" and "v" have no hardware ID and both stay.
  EXPECT_EQ(titles, (std::vector<std::string>{"u", "t", "v"}));
  // Net counts as Connectivity, Sound as Audio and Unknown as Other. The dropped "s" is not
  // counted, or Audio would be 2.
  EXPECT_EQ(updates["ok"]["byCategory"],
            Json::parse(R"([{"category":"Audio","count":1},{"category":"Connectivity","count":1},)"
                        R"({"category":"Other","count":1}])"));
  EXPECT_TRUE(updates["ok"]["error"].is_null());
}

TEST_F(DriverDispatch, ARemovalWithForceGoesThroughTheStandinWorker) {
  const std::string calls = install_pnputil();
  EXPECT_EQ(
      reply(R"({"id":1,"cmd":"remove_driver","args":{"publishedName":"oem12.inf","force":true}})"),
      Json::parse(R"({"id":1,"ok":{"publishedName":"oem12.inf","ok":true,"message":"recorded"}})"));
  // Comparing the whole file shows that pnputil ran exactly once, with these three arguments in
  // this order.
  EXPECT_EQ(root_.ctx().fs->read_file(calls).value_or("none"),
            "[/delete-driver] [oem12.inf] [/force]\n");
  EXPECT_NE(audit().find(R"("action":"driver-remove-force")"), std::string::npos) << audit();
}

TEST_F(DriverDispatch, ADeclinedPromptIsTheResultsMessage) {
  const std::string calls = install_pnputil();
  root_.ctx().env->set("CORVANTIX_STANDIN_UAC", "decline");
  // The command itself was answered, so the outer "ok" stays and only the inner one is false. The
  // x delimiter is needed because the text contains a closing parenthesis followed by a quote,
  // which would end a plain raw string.
  EXPECT_EQ(
      reply(R"({"id":1,"cmd":"remove_driver","args":{"publishedName":"oem12.inf","force":false}})"),
      Json::parse(R"x({"id":1,"ok":{"publishedName":"oem12.inf","ok":false,)x"
                  R"x("message":"Elevation cancelled (UAC declined)"}})x"));
  // "none" means there is no call list: the declined removal never started pnputil.
  EXPECT_EQ(root_.ctx().fs->read_file(calls).value_or("none"), "none");
  // The refused attempt is still written to the audit log, with its error.
  EXPECT_NE(audit().find(R"x("error":"Elevation cancelled (UAC declined)")x"), std::string::npos)
      << audit();
}

}  // namespace
}  // namespace corvantix
