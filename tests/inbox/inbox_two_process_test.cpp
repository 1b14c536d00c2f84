// Two processes appending to one inbox at the same moment, as a scheduled run beside
// another: with the cross-process lock no entry is lost.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/winpath.h"
#include "inbox/inbox_fakes.h"
#include "inbox/notification_inbox.h"
#include "support/test_paths.h"
#ifdef _WIN32
#include "platform/win32/test_tools.h"
#endif

namespace corvantix::inbox {
namespace {

std::string writer_program() {
#ifdef _WIN32
  return testing::test_tool("inbox_writer");
#else
  // The build folder lies outside the stand-in root: drive Z: is the host's "/".
  return "Z:" + winpath::to_backslashes(::corvantix::testing::test_bin_dir() + "/inbox_writer");
#endif
}

TEST(NotificationInboxAcrossProcesses, TwoWritersAtOnceLoseNothing) {
  testing::InboxRoot root;
  constexpr int kEach = 40;  // both together stay within the cap
  static_assert(2 * kEach <= static_cast<int>(kInboxCapacity));

  std::vector<std::unique_ptr<platform::ChildProcess>> children;
  std::vector<std::string> errors(2);
  for (int w = 0; w < 2; ++w) {
    platform::ProcessSpec spec;
    spec.program = writer_program();
    spec.args = {root.local(), "w" + std::to_string(w), std::to_string(kEach)};
    if (!root.root().host_root().empty()) {
      spec.env = {{"CORVANTIX_WINROOT", root.root().host_root()}};
    }
    auto child = root.ctx().processes->start(
        spec, nullptr, [&errors, w](const std::string& line) { errors[w] += line + "\n"; });
    ASSERT_TRUE(child) << child.error();
    children.push_back(std::move(child).value());
  }
  for (int w = 0; w < 2; ++w) EXPECT_EQ(children[w]->wait(), 0) << errors[w];

  std::map<std::string, std::vector<std::string>> by_writer;
  for (const auto& e : read_notification_inbox(root.ctx())) {
    by_writer[e.pipeline_id].push_back(e.run_id.value_or("<null>"));
  }
  std::vector<std::string> want;
  for (int i = 0; i < kEach; ++i) want.push_back(std::to_string(i));
  EXPECT_EQ(by_writer["w0"], want);
  EXPECT_EQ(by_writer["w1"], want);
  EXPECT_EQ(by_writer.size(), 2u);
}

}  // namespace
}  // namespace corvantix::inbox
