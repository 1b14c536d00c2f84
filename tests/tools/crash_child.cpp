// Test helper: installs the headless crash hook for the log given as the second
// argument, then crashes the way the first argument names:
//   panic        our own panic with a two-line message
//   throw-int    an exception that is not a text
//   throw-error  a standard exception with a message
//   fault        a fault of the machine (a fatal signal, a structured exception)
// Reaching the end means the crash did not happen: exit code 3.
#include <csignal>
#include <stdexcept>
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

#include "common/panic.h"
#include "common/panic_log_hook.h"

namespace {

void fault() {
#ifdef _WIN32
  RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
  std::raise(SIGSEGV);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  corvantix::install_panic_log_hook(argv[2]);
  if (mode == "panic") corvantix::panic("child crashed\nsecond line");
  if (mode == "throw-int") throw 42;
  if (mode == "throw-error") throw std::runtime_error("foreign failure");
  if (mode == "fault") fault();
  return 3;
}
