// The stand-in's process table is the host's.
#include <gtest/gtest.h>

#include "platform/process_table.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

// Checks the process table against real host processes: the running test must be found, and a
// child started from the same context must be gone once it was waited for.
TEST(ProcessTableLinux, KnowsThisProcessRunsAndAReapedChildDoesNot) {
  testing::TempRoot root;
  const auto processes = make_process_table(root.ctx());
  EXPECT_EQ(processes->is_running(current_process_id()), true);
  ProcessSpec spec;
  spec.program = "Z:\\bin\\true";
  auto child = root.ctx().processes->start(
      spec, [](const std::string&) {}, [](const std::string&) {});
  ASSERT_TRUE(child.ok()) << child.error();
  const std::uint32_t pid = (*child)->pid();
  // An exited child keeps its process entry until it is reaped.
  EXPECT_EQ((*child)->wait(), 0);
  EXPECT_EQ(processes->is_running(pid), false);
}

}  // namespace
}  // namespace corvantix::platform
