// Test helper for sleeping and waking processes. Ends by itself after five minutes, so a
// failed clean-up leaves nothing behind for long.
//   cvx_counter --detach FILE  starts "--count FILE" as a process that is no child of
//                              the caller's (the middle process ends at once), prints
//                              "counter PID" and ends
//   cvx_counter --count FILE   writes a growing number into FILE every 10 ms
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

int count_into(const std::string& file) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  for (unsigned long n = 0; std::chrono::steady_clock::now() < until; ++n) {
    const std::string tmp = file + ".tmp";
    if (std::FILE* f = std::fopen(tmp.c_str(), "wb")) {
      std::fprintf(f, "%lu\n", n);
      std::fclose(f);
      std::remove(file.c_str());
      std::rename(tmp.c_str(), file.c_str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

long start_counter(const std::string& file) {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return -1;
  std::wstring command_line = L"\"" + std::wstring(self, n) + L"\" --count \"";
  for (char c : file) command_line.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  command_line += L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
    return -1;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<long>(pi.dwProcessId);
#else
  // The counter is the middle's child; once the middle ends, it belongs to init.
  const pid_t middle = fork();
  if (middle < 0) return -1;
  if (middle == 0) {
    setsid();
    std::string arg0 = "cvx_counter", arg1 = "--count", arg2 = file;
    char* args[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t counter = 0;
    const int rc = posix_spawn(&counter, "/proc/self/exe", &actions, nullptr, args, environ);
    if (rc == 0) std::printf("counter %ld\n", static_cast<long>(counter));
    std::fflush(stdout);
    _exit(rc == 0 ? 0 : 2);
  }
  int status = 0;
  waitpid(middle, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "--count") return count_into(argv[2]);
  if (mode == "--detach") {
    std::fflush(stdout);
    const long pid = start_counter(argv[2]);
    if (pid < 0) {
      std::fputs("could not start the counter\n", stderr);
      return 2;
    }
#ifdef _WIN32
    std::printf("counter %ld\n", pid);
#endif
    std::fflush(stdout);
    return 0;
  }
  std::fputs("usage: cvx_counter --detach FILE | --count FILE\n", stderr);
  return 2;
}
