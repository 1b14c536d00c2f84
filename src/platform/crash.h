#pragma once
// Crash port: the faults a process cannot go on from (fatal signals on Linux,
// unhandled structured exceptions on Windows), and the calling thread's stack.
#include <string>
#include <string_view>

namespace corvantix::platform {

// Called on the faulting thread with a short description ("fatal signal SIGSEGV",
// "unhandled exception 0xC0000005"). It may use the ports: the process is lost
// anyway, and a watchdog ends it should the handler hang on a lock the fault left held.
using FatalFaultHandler = void (*)(std::string_view description);

// Installs `handler` for the process (Linux: SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT; Windows: the unhandled-exception filter and SIGABRT). After the handler
// returns, or when a second fault arrives while it runs, the process ends at once with
// `exit_code`. Installing again replaces the handler.
void install_fatal_fault_handler(FatalFaultHandler handler, int exit_code);

// The calling thread's stack, one frame per line; empty when it cannot be captured.
std::string capture_backtrace();

}  // namespace corvantix::platform
