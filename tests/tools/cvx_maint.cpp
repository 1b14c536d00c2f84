// Test helper run as a maintenance task command:
//   cvx_maint crlf A B    "A\r\n" and "B\r\n" on standard output, "warn" on standard error
//   cvx_maint exit N      nothing, exit code N
//   cvx_maint bad-err     two lines on standard output; on standard error a line, a line
//                         that is not UTF-8 and one more line
//   cvx_maint flag PATH   "started" on standard output, then creates the file PATH (a host
//                         path) and sleeps for at most two minutes, to be killed
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "crlf" && argc == 4) {
    std::printf("%s\r\n%s\r\n", argv[2], argv[3]);
    std::fprintf(stderr, "warn\n");
    return 0;
  }
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "bad-err") {
    std::printf("o1\no2\n");
    std::fflush(stdout);
    std::fprintf(stderr, "e1\n\xff\xfe\ne3\n");
    return 0;
  }
  if (mode == "flag" && argc == 3) {
    std::printf("started\n");
    std::fflush(stdout);
    std::FILE* f = std::fopen(argv[2], "wb");
    if (f == nullptr) return 4;
    std::fclose(f);
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
  }
  return 2;
}
