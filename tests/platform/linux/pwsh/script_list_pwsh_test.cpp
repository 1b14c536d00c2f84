// Every script of the one list parsed by PowerShell's own parser, with the walk that
// refuses what Windows PowerShell 5.1 cannot parse (tools/pscheck/check.ps1).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/script_list.h"
#include "core/text.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"
#include "support/test_paths.h"

namespace corvantix {
namespace {

namespace fs = std::filesystem;

struct CheckRun {
  int exit_code = -1;
  std::vector<std::string> lines;
};

// Runs the checker in `dir` on `files` (relative to it), so it names them as given.
CheckRun run_check(const fs::path& dir, const std::vector<std::string>& files) {
  const fs::path checker =
      fs::weakly_canonical(fs::path(testing::fixtures_dir()) / "../../tools/pscheck/check.ps1");
  std::string command = "cd '" + dir.string() + "' && '" + std::getenv("CORVANTIX_REAL_PWSH") +
                        "' -NoProfile -NonInteractive -File '" + checker.string() + "'";
  for (const std::string& f : files) command += " '" + f + "'";
  command += " 2>&1";
  CheckRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (const std::string& line : split_collect(out, '\n')) {
    if (!trim_unicode(line).empty()) run.lines.push_back(trim_unicode(line));
  }
  return run;
}

class PwshScriptList : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pwsh_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  }
  testing::TempRoot root_;
  testing::RealPowerShell pwsh_{root_, ""};
};

TEST_F(PwshScriptList, EveryScriptParsesWithNothingWindowsPowerShellLacks) {
  const fs::path dir = fs::path(root_.host_root()) / "list";
  std::vector<std::string> files;
  for (const ScriptFile& script : every_script()) {
    const fs::path file = dir / std::string(script.path);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << script.text;
    files.emplace_back(script.path);
  }
  ASSERT_GT(files.size(), 20u);

  const CheckRun run = run_check(dir, files);

  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), std::to_string(files.size()) + " passed, 0 failed")
      << ::testing::PrintToString(run.lines);
  EXPECT_EQ(run.exit_code, 0);
}

TEST_F(PwshScriptList, TheCheckNamesTheFileAndLineOfEachConstructWindowsPowerShellLacks) {
  const fs::path dir = fs::path(testing::fixtures_dir()) / "pwsh";
  const CheckRun run = run_check(dir, {"not_windows_powershell.ps1"});
  const std::string f = "not_windows_powershell.ps1:";
  const std::vector<std::string> expected = {
      f + "1: the ternary operator (?:) is not in Windows PowerShell 5.1",
      f + "2: && and || between pipelines are not in Windows PowerShell 5.1",
      f + "3: the ?? operator is not in Windows PowerShell 5.1",
      f + "4: the ??= operator is not in Windows PowerShell 5.1",
      f + "5: the ?. operator is not in Windows PowerShell 5.1",
      f + "6: the ?[] operator is not in Windows PowerShell 5.1",
      f + "7: a pipeline run in the background with & is not in Windows PowerShell 5.1",
      f + "8: New-Item -Force outside an \"if (-not (Test-Path -LiteralPath ...))\" guard",
      f + "9: New-Item -Force outside an \"if (-not (Test-Path -LiteralPath ...))\" guard",
      "0 passed, 1 failed",
  };
  EXPECT_EQ(run.lines, expected);
  EXPECT_EQ(run.exit_code, 1);
}

// A script put in a folder the build does not list would run unchecked.
TEST_F(PwshScriptList, HoldsEveryScriptOfTheSourceTree) {
  const fs::path repo = fs::weakly_canonical(fs::path(testing::fixtures_dir()) / "../..");
  std::set<std::string> listed;
  for (const ScriptFile& script : every_script()) listed.emplace(script.path);
  std::set<std::string> found;
  for (const char* top : {"src", "modules"}) {
    for (const auto& entry : fs::recursive_directory_iterator(repo / top)) {
      if (entry.is_regular_file() && entry.path().extension() == ".ps1") {
        found.insert(fs::relative(entry.path(), repo).generic_string());
      }
    }
  }
  EXPECT_EQ(listed, found);
}

}  // namespace
}  // namespace corvantix
