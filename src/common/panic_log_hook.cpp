#include "common/panic_log_hook.h"

#include <atomic>
#include <cstdlib>
#include <exception>

#include "common/headless_log.h"
#include "platform/crash.h"

namespace corvantix {

namespace {

// Set once per install and never freed: a crash on another thread may still read it.
std::atomic<const std::string*> g_log_path{nullptr};

void log_crash(const PanicInfo& info) {
  const std::string* path = g_log_path.load();
  if (path == nullptr) return;
  const platform::Context& ctx = platform::system_context();
  write_panic_log_entries(ctx, *path, info, panic_backtrace_text(ctx));
}

// C++ keeps no source location with a thrown exception, so the report of one that was
// not raised through `panic` names this handler's own location instead.
PanicInfo uncaught_exception_info(bool& already_reported) {
  const std::source_location here = std::source_location::current();
  PanicInfo info{here.file_name(), here.line(), here.column(), std::nullopt};
  already_reported = false;
  std::exception_ptr current = std::current_exception();
  if (!current) return info;
  try {
    std::rethrow_exception(current);
  } catch (const Panic& p) {
    info = p.info();
    already_reported = p.reported();
  } catch (const std::exception& e) {
    info.message = e.what();
  } catch (const std::string& text) {
    info.message = text;
  } catch (const char* text) {
    if (text != nullptr) info.message = text;
  } catch (...) {
    // Not a text: the report keeps the location only.
  }
  return info;
}

[[noreturn]] void on_terminate() {
  bool already_reported = false;
  PanicInfo info = uncaught_exception_info(already_reported);
  if (!already_reported) log_crash(info);
  std::_Exit(kCrashExitCode);
}

void on_fault(std::string_view description) {
  log_crash(PanicInfo{"<unknown>", 0, 0, std::string(description)});
}

}  // namespace

void install_panic_log_hook(std::string log_path) {
  g_log_path.store(new std::string(std::move(log_path)));
  set_panic_hook(log_crash);
  std::set_terminate(on_terminate);
  platform::install_fatal_fault_handler(on_fault, kCrashExitCode);
}

void write_panic_log_entries(const platform::Context& ctx, const std::string& log_path,
                             const PanicInfo& info, std::string_view backtrace) {
  std::string stamp = "[";
  stamp += log_time_now(ctx);
  stamp += "] ";
  std::string text = stamp + "PANIC: " + panic_report(info) + "\n";
  text += stamp + "BACKTRACE:\n";
  text.append(backtrace);
  text.push_back('\n');
  (void)ctx.fs->append_file(log_path, text);
}

std::string panic_backtrace_text(const platform::Context& ctx) {
  if (ctx.env->get("CORVANTIX_BACKTRACE") != "1") {
    return "disabled backtrace (set CORVANTIX_BACKTRACE=1 to capture one)";
  }
  std::string captured = platform::capture_backtrace();
  return captured.empty() ? "unsupported backtrace" : captured;
}

}  // namespace corvantix
