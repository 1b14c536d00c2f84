#include "common/panic.h"

#include <atomic>

namespace corvantix {

namespace {
std::atomic<PanicHook> g_hook{nullptr};
}  // namespace

std::string panic_report(const PanicInfo& info) {
  std::string out = "panicked at " + info.file + ":" + std::to_string(info.line) + ":" +
                    std::to_string(info.column);
  if (info.message) out += ":\n" + *info.message;
  return out;
}

void set_panic_hook(PanicHook hook) { g_hook.store(hook); }

PanicHook panic_hook() { return g_hook.load(); }

void panic(std::string message, std::source_location where) {
  PanicInfo info{where.file_name(), where.line(), where.column(), std::move(message)};
  // The hook runs before anything unwinds, so its backtrace shows the panicking frame.
  PanicHook hook = g_hook.load();
  if (hook != nullptr) hook(info);
  throw Panic(std::move(info), hook != nullptr);
}

}  // namespace corvantix
