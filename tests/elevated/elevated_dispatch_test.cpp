// A device removed through the command driver without administrator rights: the removal
// goes through the elevated worker (the Linux stand-in starts the driver itself as the
// worker) and the stand-in pnputil of the root gets the call.
#include <gtest/gtest.h>

#include "cleanup/audit_log.h"
#include "commands/driver_harness.h"
#include "support/test_paths.h"
#include "wire/json.h"
#ifndef _WIN32
#include <filesystem>

#include "platform/linux/standin.h"
#endif

namespace corvantix::testing {
namespace {

#ifndef _WIN32
class ElevatedThroughTheDriver : public ::testing::Test {
 protected:
  // Prepares the recorder as the root's pnputil.exe, creating the directory before the copy. The
  // log's path is stored in its Windows form here, so the tests can pass it straight to the
  // context's file system.
  void SetUp() override {
    const auto system32 =
        platform::linux_standin::to_host(root_.host_root(), "C:\\Windows\\System32");
    std::filesystem::create_directories(system32);
    std::filesystem::copy_file(::corvantix::testing::test_bin_dir() + "/cvx_record",
                               system32 + "/pnputil.exe");
    calls_ = platform::linux_standin::from_host(root_.host_root(), system32 + "/pnputil.exe.calls");
  }
  // Clearing the answer here, and not at the end of the test, also covers a test that ends early.
  void TearDown() override { root_.ctx().env->unset("CORVANTIX_STANDIN_UAC"); }

  // Sends one delete request to a driver child process and returns its parsed reply. Anything but
  // exactly one line of output, or a line that is not JSON, gives a default Json value, which then
  // fails the caller's comparison.
  wire::Json delete_device() {
    ChildRun run = run_driver_child(
        root_,
        {R"({"id":1,"cmd":"delete_items","args":{"items":[{"path":"USB\\VID_046D&PID_C52B\\6&1","kind":"pnp-device"}]}})"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Guards the index below; the exit code check above does not stop the function.
    if (run.out.size() != 1) return wire::Json();
    auto reply = wire::parse_json(run.out[0]);
    return reply ? *reply : wire::Json();
  }

  // Looks in the root's Temp folder for names with the elevated client's prefix, after the child
  // has ended.
  std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    auto temp = root_.ctx().folders->path(platform::KnownFolder::Temp);
    auto entries = root_.ctx().fs->list_dir(temp.value_or(""));
    if (!entries) return out;
    for (const auto& e : *entries) {
      if (e.name.starts_with("corvantix-elev-")) out.push_back(e.name);
    }
    return out;
  }

  // A missing log reads as empty text, so the searches in the tests fail and print it.
  std::string audit() {
    return root_.ctx().fs->read_file(cleanup::audit_log_path(root_.ctx())).value_or("");
  }

  TempRoot root_;
  std::string calls_;
};

// Checks the removal from four sides: the reply to the caller, the command line pnputil received,
// the audit entry and the Temp folder. The id contains "&" and backslashes and must arrive
// unchanged.
TEST_F(ElevatedThroughTheDriver, ADeviceIsRemovedByTheWorkersPnputil) {
  const wire::Json reply = delete_device();
  EXPECT_EQ(reply, wire::Json::parse(R"({"id":1,"ok":[{"path":"USB\\VID_046D&PID_C52B\\6&1",)"
                                     R"("ok":true,"error":null,"bytes":0}]})"));
  EXPECT_EQ(root_.ctx().fs->read_file(calls_).value_or("none"),
            "[/remove-device] [USB\\VID_046D&PID_C52B\\6&1] [/force]\n");
  EXPECT_NE(audit().find(R"("action":"pnp-remove")"), std::string::npos) << audit();
  EXPECT_NE(audit().find(R"("ok":true)"), std::string::npos) << audit();
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A refusal by the user belongs to the item: the driver still exits with 0 and answers under "ok",
// while the item inside carries "ok":false and the error.
TEST_F(ElevatedThroughTheDriver, ADeclinedPromptIsTheItemsError) {
  root_.ctx().env->set("CORVANTIX_STANDIN_UAC", "decline");
  const wire::Json reply = delete_device();
  // The middle piece needs the x delimiter, because its text contains a closing parenthesis
  // followed by a quote, which would end a plain raw string.
  EXPECT_EQ(reply, wire::Json::parse(R"({"id":1,"ok":[{"path":"USB\\VID_046D&PID_C52B\\6&1",)"
                                     R"x("ok":false,"error":"Elevation cancelled (UAC declined)",)x"
                                     R"("bytes":0}]})"));
  // Here "none" is the fallback for a log that was not written, so pnputil did not run.
  EXPECT_EQ(root_.ctx().fs->read_file(calls_).value_or("none"), "none");
  EXPECT_NE(audit().find(R"x("error":"Elevation cancelled (UAC declined)")x"), std::string::npos)
      << audit();
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace corvantix::testing
