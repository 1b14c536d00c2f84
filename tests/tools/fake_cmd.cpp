// Test helper standing in for a system's cmd.exe where the maintenance tasks' real tools
// are missing (the Linux stand-in drive): "fake_cmd /c COMMAND..." prints
// "ran: COMMAND..." (the words after "/c", joined by blanks) on standard output and
// "fake cmd" on standard error, and ends with the code in CVX_FAKE_CMD_EXIT (default 0).
// With CVX_FAKE_CMD_HOLD set to a host path it first creates that file and then waits
// for at most two minutes, to be killed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "/c") {
    std::fprintf(stderr, "usage: fake_cmd /c COMMAND...\n");
    return 2;
  }
  std::string words;
  for (int i = 2; i < argc; ++i) words += (i > 2 ? " " : "") + std::string(argv[i]);
  std::printf("ran: %s\n", words.c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "fake cmd\n");
  std::fflush(stderr);
  if (const char* hold = std::getenv("CVX_FAKE_CMD_HOLD"); hold != nullptr && *hold != '\0') {
    if (std::FILE* f = std::fopen(hold, "wb")) std::fclose(f);
    std::this_thread::sleep_for(std::chrono::minutes(2));
  }
  const char* code = std::getenv("CVX_FAKE_CMD_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}
