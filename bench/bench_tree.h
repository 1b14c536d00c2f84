#pragma once
// What the disk benchmarks share: a stand-in root in the host's temporary folder, the
// tools' output read through a pipe, and whether a tool is installed. Nothing is pinned:
// the engines and the tools get the cores the run was started with.
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/standin.h"

namespace corvantix::bench {

// A stand-in root whose C:\tree is `host_dir`; removed with the object.
struct StandInTree {
  std::string host_root, host_dir, windows_dir;
  std::unique_ptr<platform::Context> ctx;

  explicit StandInTree(const char* name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    host_root = pattern;
    host_dir = host_root + "/C/tree";
    windows_dir = "C:\\tree";
    std::filesystem::create_directories(host_dir);
  }
  ~StandInTree() {
    std::error_code ec;
    if (!host_root.empty()) std::filesystem::remove_all(host_root, ec);
  }
  void open() { ctx = platform::linux_standin::make_context(host_root); }
};

inline bool have_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command, one entry per line.
inline std::vector<std::string> output_lines(const std::string& command) {
  std::vector<std::string> out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::string line;
  char chunk[4096];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
    line += chunk;
    if (line.back() != '\n') continue;
    line.pop_back();
    out.push_back(std::move(line));
    line.clear();
  }
  if (!line.empty()) out.push_back(line);
  ::pclose(pipe);
  return out;
}

}  // namespace corvantix::bench
