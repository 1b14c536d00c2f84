// Crash port on Linux: fatal signals and glibc's backtrace().
#include "platform/crash.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace corvantix::platform {

namespace {

std::atomic<FatalFaultHandler> g_handler{nullptr};
std::atomic<int> g_exit_code{1};
std::atomic<bool> g_in_fault{false};

// A fault handler that blocks longer than this (a fault inside the allocator leaves
// its lock held) is given up on and the process ends with the crash exit code.
constexpr unsigned kWatchdogSeconds = 10;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const char* description_of(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "fatal signal SIGSEGV";
    case SIGBUS:
      return "fatal signal SIGBUS";
    case SIGFPE:
      return "fatal signal SIGFPE";
    case SIGILL:
      return "fatal signal SIGILL";
    case SIGABRT:
      return "fatal signal SIGABRT";
  }
  return "fatal signal";
}

void on_watchdog(int) { ::_exit(g_exit_code.load()); }

void on_fatal_signal(int sig) {
  const int code = g_exit_code.load();
  // A fault inside the handler itself (SA_NODEFER lets it arrive here) ends at once.
  if (g_in_fault.exchange(true)) ::_exit(code);
  struct sigaction watchdog {};
  watchdog.sa_handler = on_watchdog;
  ::sigemptyset(&watchdog.sa_mask);
  ::sigaction(SIGALRM, &watchdog, nullptr);
  ::alarm(kWatchdogSeconds);
  if (FatalFaultHandler handler = g_handler.load()) handler(description_of(sig));
  ::_exit(code);
}

// An alternate stack for the installing thread, so that a stack overflow there still
// reaches the handler. Allocated once and kept for the life of the process.
void ensure_alternate_stack() {
  static const bool done = [] {
    constexpr size_t kSize = 256 * 1024;
    static std::unique_ptr<char[]> memory(new char[kSize]);
    stack_t stack{};
    stack.ss_sp = memory.get();
    stack.ss_size = kSize;
    return ::sigaltstack(&stack, nullptr) == 0;
  }();
  (void)done;
}

}  // namespace

void install_fatal_fault_handler(FatalFaultHandler handler, int exit_code) {
  g_exit_code.store(exit_code);
  g_handler.store(handler);
  ensure_alternate_stack();
  // glibc loads its unwinder on the first backtrace(); do that now rather than
  // inside a signal handler.
  void* frame[1];
  (void)::backtrace(frame, 1);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_NODEFER;
  for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
}

std::string capture_backtrace() {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  if (count <= 0) return {};
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), std::free);
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out.push_back('\n');
    out += "  " + std::to_string(i) + ": ";
    out += symbols ? symbols.get()[i] : "?";
  }
  return out;
}

}  // namespace corvantix::platform
