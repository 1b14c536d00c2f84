// Test helper for killing process trees. Every process sleeps for five minutes at
// most, so a failed kill leaves nothing behind for long.
//   cvx_tree           starts a grandchild ("--leaf"), prints "grandchild PID", sleeps
//   cvx_tree --orphan  starts "--middle" and waits for it, prints "orphaned", sleeps:
//                      its grandchild then has a parent that has already ended
//   cvx_tree --middle  starts a grandchild, prints "grandchild PID", ends at once
//   cvx_tree --leaf    only sleeps
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

// Starts a copy of this program with `mode`; with `wait` set, waits until it ends
// (it then shares this process's standard handles). Returns its id, or -1.
long start_self(const char* mode, bool wait) {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return -1;
  std::wstring command_line = L"\"" + std::wstring(self, n) + L"\" ";
  for (const char* c = mode; *c != '\0'; ++c) command_line.push_back(static_cast<wchar_t>(*c));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (wait) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, command_line.data(), nullptr, nullptr, wait ? TRUE : FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    return -1;
  }
  if (wait) WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<long>(pi.dwProcessId);
#else
  std::string arg0 = "cvx_tree", arg1 = mode;
  char* args[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) return -1;
  if (wait) waitpid(pid, nullptr, 0);
  return static_cast<long>(pid);
#endif
}

void sleep_a_while() { std::this_thread::sleep_for(std::chrono::minutes(5)); }

int report_grandchild() {
  const long pid = start_self("--leaf", false);
  if (pid < 0) {
    std::fputs("could not start the grandchild\n", stderr);
    return 2;
  }
  std::printf("grandchild %ld\n", pid);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--leaf") {
    sleep_a_while();
    return 0;
  }
  if (mode == "--middle") return report_grandchild();
  if (mode == "--orphan") {
    std::fflush(stdout);
    if (start_self("--middle", true) < 0) return 2;
    std::puts("orphaned");
    std::fflush(stdout);
    sleep_a_while();
    return 0;
  }
  const int rc = report_grandchild();
  if (rc != 0) return rc;
  sleep_a_while();
  return 0;
}
