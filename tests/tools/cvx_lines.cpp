// Test helper: writes numbered lines to both standard pipes.
//   cvx_lines COUNT [--exit CODE] [--tail TEXT]
// Prints "out I" on standard output and "err I" on standard error for I = 1..COUNT,
// then TEXT on standard output without a line break, and exits with CODE.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  int code = 0;
  std::string tail;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--exit") code = std::atoi(argv[i + 1]);
    if (flag == "--tail") tail = argv[i + 1];
  }
  for (long i = 1; i <= count; ++i) {
    std::printf("out %ld\n", i);
    std::fprintf(stderr, "err %ld\n", i);
  }
  std::fputs(tail.c_str(), stdout);
  std::fflush(stdout);
  return code;
}
