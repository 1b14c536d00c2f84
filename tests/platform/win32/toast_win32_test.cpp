// Toasts through Windows PowerShell: texts that would break a script or the toast's
// XML if they were spliced in are shown as they are.
#include <gtest/gtest.h>

#include "platform/toast.h"
#include "platform/win32/wine.h"

namespace corvantix::platform {
namespace {

TEST(Win32Toasts, TextsReachTheToastAsTextOnly) {
  if (testing::running_under_wine()) {
    GTEST_SKIP() << "Wine has no PowerShell that runs scripts and no toast notifier";
  }
  Status shown = make_system_toasts()->show("com.corvantix.app", "It's <b>done</b> & \"$(exit 9)\"",
                                            "'; exit 7; ' $env:PATH `n");
  EXPECT_TRUE(shown) << shown.error();
}

}  // namespace
}  // namespace corvantix::platform
