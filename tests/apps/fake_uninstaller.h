#pragma once
// The recording helper (tests/tools/cvx_record) copied into a folder whose name has
// spaces, under the name an uninstaller would have. Each start appends its arguments,
// each as "[ARG]", as one line to "<copy>.calls".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "support/temp_root.h"
#include "support/test_paths.h"
#ifdef _WIN32
#include "platform/win32/test_tools.h"
#else
#include "platform/linux/standin.h"
#endif

namespace corvantix::testing {

// `path`: a Windows path of the test's own folder or stand-in drive.
inline std::string install_fake_uninstaller(TempRoot& root, const std::string& path) {
  EXPECT_TRUE(root.ctx().fs->create_directories(winpath::parent(path)).ok());
#ifdef _WIN32
  const std::string tool = test_tool("cvx_record");
  std::filesystem::copy_file(std::filesystem::path(utf8_to_utf16(tool)),
                             std::filesystem::path(utf8_to_utf16(path)));
#else
  std::filesystem::copy_file(::corvantix::testing::test_bin_dir() + "/cvx_record",
                             platform::linux_standin::to_host(root.host_root(), path));
#endif
  return path;
}

// The recorded lines once `count` starts have written theirs, the fake removed after it
// has ended; the waits only guard a hang.
inline std::vector<std::string> recorded_calls(TempRoot& root, const std::string& fake,
                                               std::size_t count = 1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<std::string> lines;
  while (std::chrono::steady_clock::now() < deadline) {
    lines.clear();
    if (auto text = root.ctx().fs->read_file(fake + ".calls")) {
      for (std::string& line : split_collect(*text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
      }
      if (lines.size() >= count && text->ends_with("\n")) {
        // Windows keeps a running program's file: the fake is removed once it has ended,
        // so that the test's folder can go.
        while (!root.ctx().fs->remove_file(fake) && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "no call recorded by " << fake;
  return lines;
}

}  // namespace corvantix::testing
