// The browser-extension and network rows when their work crashes on the blocking pool:
// the extension list is the one error of the three, the network lists answer [].
#include "commands/network_commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "commands/app_state.h"
#include "commands/command_table.h"
#include "platform/powershell.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::commands {
namespace {

// Replaces the file system and PowerShell of a temporary root with versions that throw, then calls
// rows from the built command table to see how a crash is reported. The folder listing that throws
// serves the extension scan, whose answer must carry the exception's message. The two network
// lists must turn the same kind of failure into a successful empty array. Both replacements are
// made in SetUp, before a row can read the context.
class CrashingFolders final : public testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  Result<std::vector<platform::DirEntry>> list_dir(const std::string&) const override {
    throw std::runtime_error("disk on fire");
  }
};

class CrashingPowerShell final : public platform::PowerShell {
 public:
  Result<platform::ProcessOutput> run(const platform::PowerShellRequest&) const override {
    throw std::runtime_error("shell on fire");
  }
};

class NetworkRows : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Context& ctx = root_.ctx();
    // The wrapper takes over the existing file system before the assignment, so calls it does not
    // override still have something to go to.
    ctx.fs = std::make_unique<CrashingFolders>(std::move(ctx.fs));
    ctx.powershell = std::make_unique<CrashingPowerShell>();
  }
  // Finds the row in the full table and runs its body directly, with an empty argument object. An
  // unknown name gives the error "no row", so a renamed command fails the test with a readable
  // message.
  Result<std::string> call(std::string_view name) {
    const CommandSpec* row = built_command_table().find(name);
    if (row == nullptr) return make_error("no row");
    EXPECT_EQ(row->mode, Mode::background);
    CommandEnv env{state_, runtime_, runtime::EventSink(queue_), root_.ctx()};
    const wire::Json none = wire::Json::object();
    return row->body(env, wire::Arguments(none));
  }

  testing::TempRoot root_;
  AppState state_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{1, 1}};
  std::shared_ptr<runtime::OutboundQueue> queue_ = std::make_shared<runtime::OutboundQueue>();
};

TEST_F(NetworkRows, ACrashedExtensionScanIsTheScannersErrorAndNetworkJobsAnswerEmptyLists) {
  Result<std::string> extensions = call("list_browser_extensions");
  ASSERT_FALSE(extensions.ok());
  // Only the start and end are compared, because the text between them identifies the task and is
  // not fixed here.
  EXPECT_TRUE(extensions.error().starts_with("browser-extensions scanner panicked: task "))
      << extensions.error();
  EXPECT_TRUE(extensions.error().ends_with(" panicked with message \"disk on fire\""))
      << extensions.error();
  for (std::string_view name : {"list_network_listening", "list_network_egress"}) {
    Result<std::string> list = call(name);
    ASSERT_TRUE(list.ok()) << name << ": " << list.error();
    EXPECT_EQ(*list, "[]") << name;
  }
}

}  // namespace
}  // namespace corvantix::commands
