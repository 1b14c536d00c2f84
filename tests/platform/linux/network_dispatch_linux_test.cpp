// The browser-extension and network commands through the command driver on the stand-in:
// an extension fixture in the stand-in user's profile, and the network lists with the
// recorded-output fake PowerShell at its System32 path and without it.
#include <gtest/gtest.h>

#include "commands/driver_harness.h"
#include "core/winpath.h"
#include "support/fake_powershell.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using wire::Json;

// Sends one JSON request line to a command driver running in a child process over the fixture's
// temporary root, and compares the whole parsed reply. The root is what a test and its driver
// share, so extension manifests and the fake PowerShell must be in place before reply() is called.
// The tests cover the network lists without PowerShell, the same lists with recorded output, and a
// scan of two browser profiles.
class NetworkDispatch : public ::testing::Test {
 protected:
  // Starts a new driver for this request, so no driver memory carries over from one call to the
  // next. The first output line that parses as JSON and has an "id" is the reply; other lines are
  // passed over. The id's value is not compared here, but callers compare the whole message, id
  // included. With no reply, the failure is recorded and a null Json is returned, so the caller's
  // comparison fails too.
  Json reply(const std::string& request) {
    testing::ChildRun child = testing::run_driver_child(root_, {request});
    EXPECT_EQ(child.exit_code, 0) << child.err;
    for (const std::string& line : child.out) {
      auto message = wire::parse_json(line);
      if (message && message->contains("id")) return *message;
    }
    ADD_FAILURE() << "no reply to " << request;
    return Json();
  }
  std::string local(const std::string& relative) {
    return winpath::join(*root_.ctx().folders->path(platform::KnownFolder::LocalAppData), relative);
  }
  // The parent folder has to exist before the file is written. A failed ASSERT leaves only this
  // helper: the calling test is marked as failed but still runs on.
  void write(const std::string& path, const std::string& content) {
    ASSERT_TRUE(root_.ctx().fs->create_directories(winpath::parent(path)));
    ASSERT_TRUE(root_.ctx().fs->write_file(path, content));
  }

  testing::TempRoot root_;
};

TEST_F(NetworkDispatch, WithoutPowerShellBothListsAreEmpty) {
  // A PowerShell that cannot be started gives an "ok" reply with an empty array, not an "err"
  // reply, and the driver still exits with 0.
  EXPECT_EQ(reply(R"({"id":1,"cmd":"list_network_listening"})"),
            Json::parse(R"({"id":1,"ok":[]})"));
  EXPECT_EQ(reply(R"({"id":2,"cmd":"list_network_egress"})"), Json::parse(R"({"id":2,"ok":[]})"));
}

TEST_F(NetworkDispatch, TheListsAreTheFakesRecordingsWithoutLocalRemotes) {
  testing::FakePowerShell fake(root_);
  ASSERT_TRUE(fake.installed());
  // The rows hold the edge cases of a listener: wildcard addresses in IPv4 and IPv6 form, and an
  // empty process name.
  fake.answer_when("listen", "Get-NetTCPConnection -State Listen",
                   R"([{"pid":4,"process":"System","localAddress":"0.0.0.0","localPort":445,)"
                   R"("protocol":"TCP"},{"pid":2212,"process":"","localAddress":"::",)"
                   R"("localPort":5353,"protocol":"UDP"}])");
  fake.answer_when("egress", "Get-NetTCPConnection -State Established",
                   R"([{"pid":3120,"process":"chrome","remoteAddress":"142.250.74.14",)"
                   R"("remotePort":443,"state":"Established","localPort":51234},)"
                   R"({"pid":3120,"process":"chrome","remoteAddress":"127.0.0.1",)"
                   R"("remotePort":9222,"state":"Established","localPort":51235},)"
                   R"({"pid":880,"process":"svchost","remoteAddress":"::1",)"
                   R"("remotePort":80,"state":"Established","localPort":51236},)"
                   R"({"pid":880,"process":"svchost","remoteAddress":"10.0.0.5",)"
                   R"("remotePort":445,"state":"Established","localPort":51237}])");

  // Listening rows come through unchanged: the empty process name and the wildcard addresses are
  // no reason to drop a row.
  EXPECT_EQ(reply(R"({"id":1,"cmd":"list_network_listening"})"),
            Json::parse(R"({"id":1,"ok":[)"
                        R"({"pid":4,"process":"System","localAddress":"0.0.0.0","localPort":445,)"
                        R"("protocol":"TCP"},{"pid":2212,"process":"","localAddress":"::",)"
                        R"("localPort":5353,"protocol":"UDP"}]})"));
  // The rows with local ports 51234 and 51237 are left, in their recorded order; 51235 and 51236
  // went with their loopback remotes.
  EXPECT_EQ(reply(R"({"id":2,"cmd":"list_network_egress"})"),
            Json::parse(R"({"id":2,"ok":[)"
                        R"({"pid":3120,"process":"chrome","remoteAddress":"142.250.74.14",)"
                        R"("remotePort":443,"state":"Established","localPort":51234},)"
                        R"({"pid":880,"process":"svchost","remoteAddress":"10.0.0.5",)"
                        R"("remotePort":445,"state":"Established","localPort":51237}]})"));
  // Each list is one start of its own script, with nothing of the page's in it.
  EXPECT_EQ(fake.scripts().size(), 2u);
}

TEST_F(NetworkDispatch, ListBrowserExtensionsScansTheStandInProfile) {
  // Browser, profile and extension id come from the folders of this path: the manifest names none
  // of them, yet the reply must say Chrome, Default and abc.
  const std::string manifest =
      local(R"(Google\Chrome\User Data\Default\Extensions\abc\1.0_0\manifest.json)");
  write(manifest, R"({"name":"Ad Guard","version":"1.0","permissions":["tabs"]})");
  write(local(R"(Microsoft\Edge\User Data\Profile 1\Extensions\def\2.0_0\manifest.json)"),
        R"({"name":"Pdf","version":"2.0","host_permissions":["<all_urls>"]})");
  // Fields the manifests lack come back as an empty string or an empty array, never left out. The
  // "tabs" permission alone gives risk "medium", while the host pattern <all_urls> gives "high".
  // The array comparison also fixes the order, Chrome before Edge.
  EXPECT_EQ(
      reply(R"({"id":1,"cmd":"list_browser_extensions"})"),
      Json({{"id", 1},
            {"ok", Json::array({Json({{"browser", "Chrome"},
                                      {"profile", "Default"},
                                      {"id", "abc"},
                                      {"name", "Ad Guard"},
                                      {"version", "1.0"},
                                      {"description", ""},
                                      {"permissions", Json::array({"tabs"})},
                                      {"hostPermissions", Json::array()},
                                      {"risk", "medium"},
                                      {"manifestPath", manifest}}),
                                Json({{"browser", "Edge"},
                                      {"profile", "Profile 1"},
                                      {"id", "def"},
                                      {"name", "Pdf"},
                                      {"version", "2.0"},
                                      {"description", ""},
                                      {"permissions", Json::array()},
                                      {"hostPermissions", Json::array({"<all_urls>"})},
                                      {"risk", "high"},
                                      {"manifestPath",
                                       local(R"(Microsoft\Edge\User Data\Profile 1\Extensions\)"
                                             R"(def\2.0_0\manifest.json)")}})})}}));
}

}  // namespace
}  // namespace corvantix
