// Test helper standing in for a system program (pnputil, shutdown, cmd): appends one line
// per start to "<its own path>.calls" holding each argument as "[ARG]", prints
// "recorded" and exits with 0. When "<its own path>.answer" exists, it is played instead
// of "recorded": "#exit N" sets the exit code, "#stderr TEXT" writes TEXT and a line feed
// on standard error, every other line that is not empty goes to standard output with a
// line feed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

#include "core/text.h"
#include "platform/process_entry.h"

namespace {

#ifdef _WIN32
using Path = std::wstring;
Path self_path() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return Path(self, n);
}
std::FILE* open_path(const Path& path, bool append) {
  return _wfopen(path.c_str(), append ? L"ab" : L"rb");
}
#else
using Path = std::string;
Path self_path() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  return Path(self, static_cast<size_t>(n));
}
std::FILE* open_path(const Path& path, bool append) {
  return std::fopen(path.c_str(), append ? "ab" : "rb");
}
#endif

// `suffix` is ASCII.
std::FILE* open_beside(const Path& self, std::string_view suffix, bool append) {
  return open_path(self + Path(suffix.begin(), suffix.end()), append);
}

int play(std::FILE* answer) {
  std::string content;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, answer)) > 0) content.append(buffer, got);
  int code = 0;
  for (std::string line : corvantix::split_collect(content, '\n')) {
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

}  // namespace

int main(int argc, char** argv) {
  const auto args = corvantix::platform::command_line_arguments(argc, argv);
  std::string line;
  for (size_t i = 1; i < args.size(); ++i) line += (i > 1 ? " [" : "[") + args[i] + "]";
  const Path self = self_path();
  if (self.empty()) return 3;
  std::FILE* calls = open_beside(self, ".calls", true);
  if (calls == nullptr) return 3;
  std::fprintf(calls, "%s\n", line.c_str());
  std::fclose(calls);
  if (std::FILE* answer = open_beside(self, ".answer", false)) {
    const int code = play(answer);
    std::fclose(answer);
    return code;
  }
  std::printf("recorded\n");
  return 0;
}
