#include "app/process_entry.h"

#include <cstdio>
#include <exception>
#include <source_location>

#include "app/headless_mode.h"
#include "app/start_mode.h"
#include "app/start_services.h"
#include "app/window_mode.h"
#include "common/panic.h"
#include "common/panic_log_hook.h"

namespace corvantix::app {

namespace {

// A crash of the start ends the process with the crash code. A crash the hook has not
// seen yet goes to it (the headless log) or, without a hook, to standard error.
int crashed(const PanicInfo& info, bool reported) {
  if (!reported) {
    if (PanicHook hook = panic_hook()) {
      hook(info);
    } else {
      std::fprintf(stderr, "%s\n", panic_report(info).c_str());
    }
  }
  return kCrashExitCode;
}

template <class Start>
int run_shell_mode(Start&& start) {
  try {
    return start();
  } catch (const Panic& p) {
    return crashed(p.info(), p.reported());
  } catch (const std::exception& e) {
    const std::source_location here = std::source_location::current();
    return crashed({here.file_name(), here.line(), here.column(), std::string(e.what())}, false);
  }
}

}  // namespace

int corvantix_main(const std::vector<std::string>& args) {
  StartChoice choice = choose_start_mode(args);
  switch (choice.mode) {
    case StartMode::missing_value:
      std::fprintf(stderr, "%.*s\n", static_cast<int>(choice.message.size()),
                   choice.message.data());
      return kMissingValueExitCode;
    case StartMode::elevated_worker:
      return elevated_worker_main(choice.value, choice.digest);
    case StartMode::headless:
      return run_shell_mode([&] { return headless_main(choice.value); });
    case StartMode::window:
      break;
  }
  return run_shell_mode(window_main);
}

}  // namespace corvantix::app
