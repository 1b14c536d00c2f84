// Test helper standing in for Windows PowerShell under a probe script (Linux only):
// started as "<fake> -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command TEXT",
// it plays back TEXT line by line:
//
//   #bom           a UTF-8 byte-order mark on standard output
//   #hex HH...     the bytes written in hex on standard output
//   #stderr TEXT   TEXT and a line feed on standard error
//   #exit N        exit with code N once the text is played (default 0)
//   #hang FILE     start a grandchild, write "<own pid> <grandchild pid>" to the host file
//                  FILE, then sleep; both sleep five minutes at most
//   other lines are copied to standard output with a line feed.
//
// Any other argument list ends it with code 64 and the arguments on standard error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#ifndef _WIN32
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "fake_probe_shell stands in for PowerShell on Linux only\n");
  return 2;
#else
  if (argc == 2 && std::string(argv[1]) == "--leaf") {
    ::sleep(300);
    return 0;
  }
  const std::vector<std::string> expected = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                             "Bypass", "-Command"};
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != expected.size() + 1 ||
      !std::equal(expected.begin(), expected.end(), args.begin())) {
    for (const std::string& a : args) std::fprintf(stderr, "[%s]", a.c_str());
    std::fprintf(stderr, "\n");
    return 64;
  }
  int code = 0;
  const std::string& text = args.back();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line == "#bom") {
      std::fputs("\xEF\xBB\xBF", stdout);
    } else if (line.rfind("#hex ", 0) == 0) {
      for (std::size_t i = 5; i + 1 < line.size(); i += 2) {
        std::fputc(static_cast<int>(std::strtol(line.substr(i, 2).c_str(), nullptr, 16)), stdout);
      }
    } else if (line.rfind("#stderr ", 0) == 0) {
      std::fprintf(stderr, "%s\n", line.substr(8).c_str());
    } else if (line.rfind("#exit ", 0) == 0) {
      code = std::atoi(line.c_str() + 6);
    } else if (line.rfind("#hang ", 0) == 0) {
      char leaf[] = "--leaf";
      char* leaf_argv[] = {argv[0], leaf, nullptr};
      pid_t grandchild = -1;
      if (::posix_spawn(&grandchild, "/proc/self/exe", nullptr, nullptr, leaf_argv, environ) != 0) {
        return 70;
      }
      if (FILE* f = std::fopen(line.substr(6).c_str(), "w")) {
        std::fprintf(f, "%d %d", static_cast<int>(::getpid()), static_cast<int>(grandchild));
        std::fclose(f);
      }
      std::fflush(stdout);
      ::sleep(300);
    } else if (!(line.empty() && start > text.size())) {
      std::printf("%s\n", line.c_str());
    }
  }
  std::fflush(stdout);
  return code;
#endif
}
