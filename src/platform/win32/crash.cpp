// Crash port on Windows: the unhandled-exception filter, SIGABRT (abort), and
// RtlCaptureStackBackTrace with module-relative addresses.
#include "platform/crash.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "platform/win32/wide.h"

namespace corvantix::platform {

namespace {

std::atomic<FatalFaultHandler> g_handler{nullptr};
std::atomic<int> g_exit_code{1};
std::atomic<bool> g_in_fault{false};
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_previous_filter{nullptr};

// A fault handler that blocks longer than this (a fault inside the heap leaves its
// lock held) is given up on and the process ends with the crash exit code.
constexpr DWORD kWatchdogMillis = 10000;

[[noreturn]] void end_now() {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(g_exit_code.load()));
  // TerminateProcess does not return for the calling process.
  for (;;) Sleep(INFINITE);
}

DWORD WINAPI watchdog(void*) {
  Sleep(kWatchdogMillis);
  end_now();
}

[[noreturn]] void handle_fault(const char* description) {
  if (g_in_fault.exchange(true)) end_now();
  if (HANDLE t = CreateThread(nullptr, 64 * 1024, watchdog, nullptr, 0, nullptr)) CloseHandle(t);
  if (FatalFaultHandler handler = g_handler.load()) handler(description);
  end_now();
}

// GCC's C++ exceptions travel as structured exceptions with these codes; one that no
// frame catches comes back through here on its way to std::terminate, which the
// C++ runtime (not this filter) must see.
bool is_gcc_exception(DWORD code) {
  constexpr DWORD kUserDefined = 1u << 29;
  constexpr DWORD kGccMagic = ('G' << 16) | ('C' << 8) | 'C';
  return (code & kUserDefined) != 0 && (code & 0x00FFFFFF) == kGccMagic;
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  const DWORD code = info != nullptr && info->ExceptionRecord != nullptr
                         ? info->ExceptionRecord->ExceptionCode
                         : 0;
  if (is_gcc_exception(code)) {
    if (LPTOP_LEVEL_EXCEPTION_FILTER previous = g_previous_filter.load()) return previous(info);
    return (info->ExceptionRecord->ExceptionFlags & EXCEPTION_NONCONTINUABLE) != 0
               ? EXCEPTION_CONTINUE_SEARCH
               : EXCEPTION_CONTINUE_EXECUTION;
  }
  char text[64];
  std::snprintf(text, sizeof text, "unhandled exception 0x%08lX", static_cast<unsigned long>(code));
  handle_fault(text);
}

void on_abort_signal(int) { handle_fault("abort"); }

std::string module_of(void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module)) {
    return {};
  }
  // A frame beyond the stack's end can come back as a bogus address; only one inside
  // the module is named after it.
  if (static_cast<char*>(address) < reinterpret_cast<char*>(module)) return {};
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  if (n == 0) return {};
  std::wstring_view full(path, n);
  const size_t slash = full.find_last_of(L"\\/");
  char offset[32];
  std::snprintf(offset, sizeof offset, "+0x%llx",
                static_cast<unsigned long long>(static_cast<char*>(address) -
                                                reinterpret_cast<char*>(module)));
  return win32::from_wide(slash == std::wstring_view::npos ? full : full.substr(slash + 1)) +
         offset;
}

}  // namespace

void install_fatal_fault_handler(FatalFaultHandler handler, int exit_code) {
  g_exit_code.store(exit_code);
  g_handler.store(handler);
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(on_unhandled_exception);
  if (previous != on_unhandled_exception) g_previous_filter.store(previous);
  std::signal(SIGABRT, on_abort_signal);
}

std::string capture_backtrace() {
  void* frames[62];
  const USHORT count = RtlCaptureStackBackTrace(0, 62, frames, nullptr);
  std::string out;
  for (USHORT i = 0; i < count; ++i) {
    if (i > 0) out.push_back('\n');
    char address[32];
    std::snprintf(address, sizeof address, "0x%p", frames[i]);
    std::string where = module_of(frames[i]);
    out += "  " + std::to_string(i) + ": " + (where.empty() ? std::string(address) : where);
  }
  return out;
}

}  // namespace corvantix::platform
