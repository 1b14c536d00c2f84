#include "commands/driver_harness.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "core/winpath.h"
#include "support/test_paths.h"

namespace corvantix::testing {

std::string build_root_program(const std::string& name) {
  std::string dir =
      ::corvantix::testing::test_bin_dir();  // the test binary's folder, below the root
  if (!dir.empty() && dir.front() == '/') dir = "Z:" + winpath::to_backslashes(dir);
  const std::string root = winpath::parent(dir);
#ifdef _WIN32
  return winpath::join(root, name + ".exe");
#else
  return winpath::join(root, name);
#endif
}

ChildRun run_build_root_program(TempRoot& root, const std::string& name,
                                const std::vector<std::string>& args, const std::string& input) {
  platform::ProcessSpec spec;
  spec.program = build_root_program(name);
  spec.args = args;
  spec.stdin_data = input;
  if (!root.host_root().empty()) spec.env.emplace_back("CORVANTIX_WINROOT", root.host_root());
  ChildRun run;
  auto out = root.ctx().processes->run(spec);
  EXPECT_TRUE(out) << spec.program << ": " << (out ? "" : out.error());
  if (!out) return run;
  run.exit_code = out->exit_code;
  std::string text = out->out;
  std::erase(text, '\r');
  if (!text.empty()) {
    run.out = split_collect(text, '\n');
    if (run.out.back().empty()) run.out.pop_back();
  }
  run.err = out->err;
  std::erase(run.err, '\r');
  return run;
}

ChildRun run_driver_child(TempRoot& root, const std::vector<std::string>& requests) {
  std::string input;
  for (const auto& r : requests) input += r + "\n";
  return run_build_root_program(root, "corvantix-dispatch", {}, input);
}

}  // namespace corvantix::testing
