// The pre-installed app commands through the command driver on the stand-in: makers'
// programs from Uninstall keys at their real places with a recording uninstaller, Store
// packages through the stand-in's elevated worker (where PowerShell cannot start), the
// answers in request order and the audit lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/fake_uninstaller.h"
#include "bloatware/catalogue.h"
#include "cleanup/audit_log.h"
#include "commands/driver_harness.h"
#include "fixtures/registry/test_registry.h"
#include "platform/linux/standin.h"
#include "platform/registry.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using ::testing::ElementsAre;
using wire::Json;

// Runs listing, removal and cancel requests in a driver child over a temporary root whose registry
// is filled from a fixture, then checks the payloads and the audit log left in that root. The call
// helper unwraps the reply's ok, while the audit helper turns log entries into short strings.
// Success has two levels here: a refused removal still arrives in an ok reply, and its own ok
// field is false.
class BloatwareDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto registry = platform::linux_standin::make_registry(root_.host_root());
    ASSERT_TRUE(registry->import_reg(testing::registry_fixture("bloatware_uninstall.reg")).ok());
  }

  // A reply without ok fails the test and yields null, so the comparison that follows fails as
  // well instead of throwing.
  Json call(const std::string& name, const Json& args) {
    const Json request = {{"id", 1}, {"cmd", name}, {"args", args}};
    testing::ChildRun run = testing::run_driver_child(root_, {request.dump()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& line : run.out) {
      auto message = wire::parse_json(line);
      if (message && message->contains("id") && message->at("id") == 1) {
        EXPECT_TRUE(message->contains("ok")) << line;
        return message->value("ok", Json());
      }
    }
    ADD_FAILURE() << name << " gave no reply: " << run.err;
    return Json();
  }

  // Joins action, target, outcome and error with bars, writing "-" where an entry has no error.
  std::vector<std::string> audit() {
    std::vector<std::string> lines;
    for (const cleanup::AuditEntry& e : cleanup::read_audit_log(root_.ctx())) {
      lines.push_back(e.action + "|" + e.target + "|" + (e.ok ? "ok" : "failed") + "|" +
                      e.error.value_or("-"));
    }
    return lines;
  }

  testing::TempRoot root_;
};

TEST_F(BloatwareDispatch, ListsTheCatalogueInOrderWithTheMakersProgramsFound) {
  const Json listed = call("list_bloatware", Json::object());
  ASSERT_TRUE(listed.is_array()) << listed.dump();
  // Stops the test on a length mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(listed.size(), bloatware::bloatware_catalogue().size());
  std::vector<std::string> installed;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i]["id"], std::string(bloatware::bloatware_catalogue()[i].id));
    EXPECT_EQ(listed[i]["sizeBytes"], 0);
    if (listed[i]["installed"] == true) installed.push_back(listed[i]["id"]);
  }
  // PowerShell cannot start on the stand-in: no Store package is seen.
  EXPECT_THAT(installed, ElementsAre("oem.lenovo.now", "oem.norton.security"));
}

TEST_F(BloatwareDispatch, BulkAnswersInRequestOrderWithOneAuditLine) {
  // Only this maker's uninstaller is put in place; the test expects no other to be started.
  const std::string fake =
      testing::install_fake_uninstaller(root_, "C:\\Program Files\\Lenovo Now\\uninstall.exe");
  const Json removed = call("remove_bloatware_bulk",
                            {{"ids", {"oem.norton.security", "ms.tips", "oem.lenovo.now"}}});
  // Two programs match Norton, so the request is refused rather than one being picked. One failure
  // does not stop the batch: the last id is still launched.
  EXPECT_EQ(removed, Json::parse(R"([
    {"id":"oem.norton.security","ok":false,
     "message":"several installed programs match 'Norton': Norton 360, Norton Password Manager"},
    {"id":"ms.tips","ok":false,"message":""},
    {"id":"oem.lenovo.now","ok":true,"message":"Uninstaller launched"}])"))
      << removed.dump();
  EXPECT_THAT(testing::recorded_calls(root_, fake), ElementsAre("[/S]"));
  // The batch counts as failed as soon as one item fails, here with 1 of 3 ok, and the line
  // carries no error text.
  EXPECT_THAT(audit(), ElementsAre("bloatware-remove-bulk|3 apps (1 ok)|failed|-"));
}

TEST_F(BloatwareDispatch, SingleRemovalsAndTheCancelAnswer) {
  // Cancelling with no batch running still answers true, and the audit check at the end shows that
  // it leaves no line.
  EXPECT_EQ(call("cancel_bloatware_bulk", Json::object()), true);
  EXPECT_EQ(call("remove_bloatware", {{"id", "oem.hp.jumpstart"}}),
            Json::parse(R"({"id":"oem.hp.jumpstart","ok":false,"message":"not installed"})"));
  // An id outside the catalogue gets a different message from a known program that is not
  // installed, but both attempts are audited.
  EXPECT_EQ(call("remove_bloatware", {{"id", "nope"}}),
            Json::parse(R"({"id":"nope","ok":false,"message":"unknown id"})"));
  EXPECT_THAT(audit(), ElementsAre("bloatware-remove|oem.hp.jumpstart|failed|not installed",
                                   "bloatware-remove|nope|failed|unknown id"));
}

}  // namespace
}  // namespace corvantix
