#include "platform/process_entry.h"

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <memory>

#include "platform/win32/wide.h"

namespace corvantix::platform {

namespace {

struct LocalFreeDeleter {
  void operator()(LPWSTR* p) const { LocalFree(p); }
};

}  // namespace

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  int count = 0;
  std::unique_ptr<LPWSTR, LocalFreeDeleter> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  // Without the wide form the narrow one is all there is.
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(win32::from_wide(wide.get()[i]));
  return args;
}

void detach_console() { (void)FreeConsole(); }

void widen_output_pipe() {}

}  // namespace corvantix::platform
