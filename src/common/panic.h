#pragma once
// Crashes raised by our own code: `panic` reports where and why to the installed
// hook (the headless mode's log), then throws, so a task runner that catches it
// sees a crashed task and an uncaught one ends the process.
#include <cstdint>
#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <utility>

namespace corvantix {

struct PanicInfo {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::optional<std::string> message;  // unset when the crash carries no text
};

// "panicked at FILE:LINE:COLUMN", then ":", a line break and the message when there
// is one.
std::string panic_report(const PanicInfo& info);

class Panic : public std::exception {
 public:
  Panic(PanicInfo info, bool reported) : info_(std::move(info)), reported_(reported) {}
  const PanicInfo& info() const { return info_; }
  // Whether a hook has written it already (so the crash hook does not write it twice).
  bool reported() const { return reported_; }
  const char* what() const noexcept override {
    return info_.message ? info_.message->c_str() : "panic";
  }

 private:
  PanicInfo info_;
  bool reported_;
};

using PanicHook = void (*)(const PanicInfo& info);

// Replaces the process-wide hook (nullptr: none). Any thread may panic meanwhile.
void set_panic_hook(PanicHook hook);
PanicHook panic_hook();

[[noreturn]] void panic(std::string message,
                        std::source_location where = std::source_location::current());

}  // namespace corvantix
