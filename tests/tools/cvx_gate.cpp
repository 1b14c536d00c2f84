// Test helper: waits until FILE exists (a minute at most), then prints TEXT and a line
// feed on standard output and exits with 0.
//   cvx_gate FILE TEXT
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::filesystem::exists(argv[1]) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("%s\n", argv[2]);
  std::fflush(stdout);
  return 0;
}
