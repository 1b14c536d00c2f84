// Two processes appending to one pipeline's history at once, as a scheduled run beside
// a run in the window: with the cross-process lock no report is lost.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/winpath.h"
#include "inbox/inbox_fakes.h"
#include "pipelines/run_history.h"
#include "support/test_paths.h"
#ifdef _WIN32
#include "platform/win32/test_tools.h"
#endif

namespace corvantix::pipelines {
namespace {

std::string writer_program() {
#ifdef _WIN32
  return testing::test_tool("history_writer");
#else
  return "Z:" + winpath::to_backslashes(::corvantix::testing::test_bin_dir() + "/history_writer");
#endif
}

TEST(RunHistoryAcrossProcesses, TwoProcessesAppendingAtOnceLoseNoReport) {
  testing::InboxRoot root;
  constexpr int kEach = 20;  // both together stay within the 50 kept
  static_assert(2 * kEach <= static_cast<int>(kRunHistoryCapacity));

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

  // Newest first in the file, so each writer's reports read back in reverse.
  std::map<std::string, std::vector<std::string>> by_writer;
  const std::string file = pipeline_runs_file(pipeline_runs_dir(root.ctx()), "shared");
  for (const PipelineRunReport& r : read_pipeline_runs(root.ctx(), file)) {
    const std::string writer = r.run_id.substr(0, r.run_id.find('-'));
    by_writer[writer].insert(by_writer[writer].begin(), r.run_id.substr(writer.size() + 1));
  }
  std::vector<std::string> want;
  for (int i = 0; i < kEach; ++i) want.push_back(std::to_string(i));
  EXPECT_EQ(by_writer["w0"], want);
  EXPECT_EQ(by_writer["w1"], want);
  EXPECT_EQ(by_writer.size(), 2u);
}

}  // namespace
}  // namespace corvantix::pipelines
