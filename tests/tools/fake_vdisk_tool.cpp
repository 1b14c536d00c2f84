// Test helper standing in for the programs a disk compaction starts (pwsh, powershell,
// wsl, diskpart). Every start appends one line to "<its own path>.calls" holding each
// argument as "[ARG]". Then:
//   "-Version"      prints a version and exits with 0 (the PowerShell 7 probe);
//   "/s SCRIPT"     copies the script's bytes to "<own path>.script" and, when
//                   "<own path>.shrink" holds a number, cuts the disk named on the
//                   script's first line to that many bytes;
// and plays "<own path>.answer" when it exists ("#exit N", "#stderr TEXT", other lines
// to standard output), else prints "recorded" and exits with 0.
// On Linux a Windows path "X:\a" names "<stand-in root>/X/a", the root being four
// levels above this program (<root>/C/Windows/System32/<name>).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/process_entry.h"

namespace {

namespace fs = std::filesystem;

fs::path utf8_path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

fs::path host_of(const fs::path& self, std::string windows) {
#ifdef _WIN32
  (void)self;
  return utf8_path(windows);
#else
  if (windows.size() < 2 || windows[1] != ':') return utf8_path(windows);
  for (char& c : windows) {
    if (c == '\\') c = '/';
  }
  const fs::path root = self.parent_path().parent_path().parent_path().parent_path();
  return root / utf8_path(windows.substr(0, 1) + windows.substr(2));
#endif
}

std::string read_all(const fs::path& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path beside(const fs::path& self, const char* suffix) {
  fs::path p = self;
  p += suffix;
  return p;
}

int play(const std::string& answer) {
  int code = 0;
  for (std::string line : corvantix::split_collect(answer, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#exit ", 0) == 0) {
      code = std::atoi(line.c_str() + 6);
    } else if (line.rfind("#stderr ", 0) == 0) {
      std::fprintf(stderr, "%s\n", line.c_str() + 8);
    } else if (!line.empty()) {
      std::printf("%s\n", line.c_str());
    }
  }
  return code;
}

void run_script(const fs::path& self, const std::string& script_path) {
  bool found = false;
  const std::string script = read_all(host_of(self, script_path), found);
  std::ofstream(beside(self, ".script"), std::ios::binary) << script;
  const std::string shrink = read_all(beside(self, ".shrink"), found);
  if (!found) return;
  const std::string prefix = "select vdisk file=\"";
  const std::size_t end = script.find('"', prefix.size());
  if (!script.starts_with(prefix) || end == std::string::npos) return;
  std::error_code ignored;
  fs::resize_file(host_of(self, script.substr(prefix.size(), end - prefix.size())),
                  std::strtoull(shrink.c_str(), nullptr, 10), ignored);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = corvantix::platform::command_line_arguments(argc, argv);
  if (args.empty()) return 3;
  const fs::path self = utf8_path(args[0]);
  std::string line;
  for (std::size_t i = 1; i < args.size(); ++i) line += (i > 1 ? " [" : "[") + args[i] + "]";
  std::ofstream(beside(self, ".calls"), std::ios::binary | std::ios::app) << line << "\n";
  if (args.size() == 2 && args[1] == "-Version") {
    std::printf("PowerShell 7.4.6\n");
    return 0;
  }
  if (args.size() == 3 && args[1] == "/s") run_script(self, args[2]);
  bool found = false;
  const std::string answer = read_all(beside(self, ".answer"), found);
  if (found) return play(answer);
  std::printf("recorded\n");
  return 0;
}
