// Test helper standing in for cmd.exe on Linux: "cvx_cmd /c PROGRAM ARGS..." (the process
// stand-in has already split the raw command line as Windows would) runs PROGRAM with
// ARGS and ends with its exit code. A "Z:\..." program names the host's "/...".
#include <cstdio>
#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "cvx_cmd stands in for cmd.exe on Linux only\n");
  return 2;
#else
  if (argc < 3 || std::string(argv[1]) != "/c") {
    std::fprintf(stderr, "usage: cvx_cmd /c PROGRAM [ARGS...]\n");
    return 2;
  }
  std::string program = argv[2];
  if (program.size() > 2 && (program[0] == 'Z' || program[0] == 'z') && program[1] == ':') {
    program.erase(0, 2);
    for (char& c : program) {
      if (c == '\\') c = '/';
    }
  }
  std::vector<char*> args;
  args.push_back(program.data());
  for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(program.c_str(), args.data());
  std::perror("cvx_cmd: execv");
  return 9009;  // what cmd answers for a program it cannot find
#endif
}
