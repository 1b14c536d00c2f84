// Two processes appending to one audit log that they carry past its threshold: the log
// rotates exactly once and no line is lost or torn.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cleanup/audit_log.h"
#include "cleanup/cleanup_fixture.h"
#include "support/test_paths.h"
#include "wire/json.h"
#ifdef _WIN32
#include "platform/win32/test_tools.h"
#endif

namespace corvantix::cleanup {
namespace {

std::string writer_program() {
#ifdef _WIN32
  return testing::test_tool("audit_writer");
#else
  // The build folder lies outside the stand-in root: drive Z: is the host's "/".
  return "Z:" + winpath::to_backslashes(::corvantix::testing::test_bin_dir() + "/audit_writer");
#endif
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(AuditLogAcrossProcesses, TwoWritersPastTheThresholdRotateOnceAndLoseNothing) {
  testing::CleanupRoot root;
  constexpr int kEach = 400;  // about 60 KB each, together well past what is left
  constexpr std::size_t kLeft = 20'000;

  // A log just short of the threshold, in lines that are told apart from the writers'.
  const std::string prefill_line(99, 'p');
  std::string prefill;
  std::size_t prefill_lines = 0;
  while (prefill.size() + 100 <= kAuditRotateBytes - kLeft) {
    prefill += prefill_line + "\n";
    ++prefill_lines;
  }
  ASSERT_TRUE(root.ctx().fs->create_directories(root.data_dir()));
  ASSERT_TRUE(root.ctx().fs->write_file(root.audit_log(), prefill));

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

  auto rotated = root.ctx().fs->read_file(root.audit_log_1());
  auto current = root.ctx().fs->read_file(root.audit_log());
  ASSERT_TRUE(rotated) << "the log never rotated";
  ASSERT_TRUE(current);
  // A second rotation would have moved the fresh log aside and dropped the first one.
  EXPECT_GE(rotated->size(), kAuditRotateBytes);
  EXPECT_LT(current->size(), kAuditRotateBytes);

  std::size_t prefill_seen = 0;
  std::map<std::string, std::set<int>> written;
  std::size_t writer_lines = 0;
  for (const std::string* text : {&*rotated, &*current}) {
    for (const std::string& line : lines_of(*text)) {
      if (line == prefill_line) {
        ++prefill_seen;
        continue;
      }
      auto value = wire::parse_json(line);
      ASSERT_TRUE(value) << "a torn line: " << line;
      const std::string target = value->at("target").get<std::string>();
      const std::size_t dash = target.find('-');
      written[target.substr(0, dash)].insert(std::stoi(target.substr(dash + 1)));
      ++writer_lines;
    }
  }
  EXPECT_EQ(prefill_seen, prefill_lines);
  EXPECT_EQ(writer_lines, 2u * kEach);
  ASSERT_EQ(written.size(), 2u);
  for (const auto& [writer, numbers] : written) {
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kEach)) << writer;
  }
}

}  // namespace
}  // namespace corvantix::cleanup
