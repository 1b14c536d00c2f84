// Test helper standing in for a system program (pnputil, shutdown, cmd): appends one line
// per start to "<its own path>.calls" holding each argument as "[ARG]", prints
// "recorded" and exits with 0.
#include <cstdio>
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

#include "core/text.h"
#include "platform/process_entry.h"

namespace {

std::FILE* open_calls() {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  std::wstring path(self, n);
  path += L".calls";
  return _wfopen(path.c_str(), L"ab");
#else
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return nullptr;
  std::string path(self, static_cast<size_t>(n));
  path += ".calls";
  return std::fopen(path.c_str(), "ab");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = corvantix::platform::command_line_arguments(argc, argv);
  std::string line;
  for (size_t i = 1; i < args.size(); ++i) line += (i > 1 ? " [" : "[") + args[i] + "]";
  std::FILE* calls = open_calls();
  if (calls == nullptr) return 3;
  std::fprintf(calls, "%s\n", line.c_str());
  std::fclose(calls);
  std::printf("recorded\n");
  return 0;
}
