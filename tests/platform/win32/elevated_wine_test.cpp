// The elevated road end to end under Wine: the real Win32 launch (Windows PowerShell by
// its full path, the launch script on its command line) with a fake powershell.exe of
// ours in its place, which reads the script's literals as PowerShell does and starts the
// worker (this test binary); the worker's pnputil is a recording fake at its System32
// path. The temporary folder's name holds a space, an apostrophe and a typographic quote.
#include <gtest/gtest.h>
#include <windows.h>

#include "cleanup/device_removal.h"
#include "core/winpath.h"
#include "elevated/client.h"
#include "platform/elevation.h"
#include "platform/shell_identity.h"
#include "platform/win32/test_tools.h"
#include "platform/win32/wide.h"
#include "platform/win32/wine.h"
#include "support/temp_root.h"

namespace corvantix::testing {
namespace {

using platform::win32::from_wide;
using platform::win32::to_wide;

// Sets an environment variable of this process for the object's lifetime, then puts back what was
// there. Only the name's pointer is kept, so the name must outlive the object; the callers pass
// literals.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::string& value) : name_(name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    // The length is 0 both for a missing variable and for an empty one, so a variable that was
    // empty counts as not set and is removed at the end.
    if (n > 0 && n < 32768) previous_ = std::wstring(buffer, n);
    SetEnvironmentVariableW(name, to_wide(value).c_str());
  }
  // A null value makes SetEnvironmentVariableW delete the variable.
  ~ScopedVariable() { SetEnvironmentVariableW(name_, previous_ ? previous_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> previous_;
};

class ElevatedUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    // This check comes before any file is swapped, and a skip in SetUp also keeps the test body
    // from running.
    if (!running_under_wine()) GTEST_SKIP() << "it would replace the system's own PowerShell";
    temp_ = root_.path("O'Brien \u2019s Temp");
    ASSERT_TRUE(root_.ctx().fs->create_directories(temp_));
    // Windows looks at TMP before TEMP when it picks the temporary folder, so both point at the
    // awkward name.
    tmp_.emplace(L"TMP", temp_);
    temp_var_.emplace(L"TEMP", temp_);
    powershell_.emplace(test_tool("fake_elevating_powershell"),
                        winpath::join(system32(), "WindowsPowerShell\\v1.0\\powershell.exe"));
    pnputil_.emplace(test_tool("cvx_record"), winpath::join(system32(), "pnputil.exe"));
    ASSERT_TRUE(powershell_->ok() && pnputil_->ok());
    // The record of calls lies beside the swapped pnputil. One left by an earlier run would spoil
    // the exact comparisons, so it is removed first.
    calls_ = winpath::join(system32(), "pnputil.exe.calls");
    (void)root_.ctx().fs->remove_file(calls_);
  }
  void TearDown() override { (void)root_.ctx().fs->remove_file(calls_); }

  elevated::ElevatedRunResult run(std::vector<elevated::ElevatedTask> tasks) {
    auto elevation = platform::make_elevation(root_.ctx());
    auto identity = platform::make_system_shell_identity();
    return elevated::run_elevated_tasks(
        elevated::ElevatedClientPorts{root_.ctx(), *elevation, *identity}, std::move(tasks));
  }

  // A failed listing gives one made-up name, so it cannot pass for an empty folder when compared
  // with an empty vector.
  std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    auto entries = root_.ctx().fs->list_dir(temp_);
    if (!entries) return {"unlisted"};
    for (const auto& e : *entries) out.push_back(e.name);
    return out;
  }

  TempRoot root_;
  std::string temp_;
  std::string calls_;
  // Members are destroyed in reverse order: the swapped files go first, then the variables, and
  // root_ with the folder they name goes last.
  std::optional<ScopedVariable> tmp_, temp_var_;
  std::optional<SwappedFile> powershell_, pnputil_;
};

TEST_F(ElevatedUnderWine, ADeviceIsRemovedThroughTheWorker) {
  // Without this check, leftovers() could find temp_ empty merely because the run had used another
  // folder.
  ASSERT_TRUE(winpath::same_path(
      root_.ctx().folders->path(platform::KnownFolder::Temp).value_or("?"), temp_));
  // Results come back in task order, and a refused task does not fail the run. The name "x" is
  // turned down before pnputil is started, so the record holds one line for two tasks.
  const elevated::ElevatedRunResult done =
      run({elevated::RemovePnpDevice{"USB\\VID_1&PID_2\\3"}, elevated::RemoveDriver{"x", false}});
  ASSERT_TRUE(done.ok()) << elevated::format_elevated_run_error(*done.error);
  ASSERT_EQ(done.results.size(), 2u);
  EXPECT_EQ(done.results[0], (elevated::ElevatedResult{true, "Removed"}));
  EXPECT_EQ(done.results[1], (elevated::ElevatedResult{false, "Invalid published-name format: x"}));
  EXPECT_EQ(root_.ctx().fs->read_file(calls_).value_or("none"),
            "[/remove-device] [USB\\VID_1&PID_2\\3] [/force]\n");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(ElevatedUnderWine, ADriverPackageIsRemovedThroughTheWorker) {
  // The spaces around the published name are gone by the time it reaches pnputil.
  const elevated::ElevatedRunResult done = run({elevated::RemoveDriver{" oem12.inf ", true}});
  ASSERT_TRUE(done.ok()) << elevated::format_elevated_run_error(*done.error);
  EXPECT_EQ(done.results, (std::vector<elevated::ElevatedResult>{{true, "recorded"}}));
  EXPECT_EQ(root_.ctx().fs->read_file(calls_).value_or("none"),
            "[/delete-driver] [oem12.inf] [/force]\n");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(ElevatedUnderWine, ADeclinedPromptIsUserDeclined) {
  // Set for this test alone; the destructor restores it, so the other tests see no declined
  // prompt.
  ScopedVariable decline(L"CVX_FAKE_UAC", "decline");
  const elevated::ElevatedRunResult done = run({elevated::RemovePnpDevice{"USB\\X"}});
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(elevated::format_elevated_run_error(*done.error), "Elevation cancelled (UAC declined)");
  // SetUp removed the record, so a failed read, shown as "none", means that pnputil was never
  // called.
  EXPECT_EQ(root_.ctx().fs->read_file(calls_).value_or("none"), "none");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvantix::testing
