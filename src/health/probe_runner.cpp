#include "health/probe_runner.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/text.h"

namespace corvantix::health {

std::optional<std::string> run_probe_script(const platform::Context& ctx, std::string_view script,
                                            std::chrono::milliseconds limit) {
  platform::ProcessSpec spec;
  spec.program = ctx.processes->system_program("WindowsPowerShell\\v1.0\\powershell.exe");
  spec.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
               "Bypass",     "-Command",        std::string(script)};
  // The launcher hands output over line by line; the probes read one line or a small
  // JSON text, for which lines joined by "\n" are the same text.
  std::mutex mutex;
  std::string out;
  bool first = true;
  auto on_out = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    if (!first) out += '\n';
    first = false;
    out += line;
  };
  auto child = ctx.processes->start(spec, on_out, [](const std::string&) {});
  if (!child) return std::nullopt;
  // A watchdog kills the tree once the limit has passed (a monotonic clock), which ends
  // the wait below.
  std::mutex watch_mutex;
  std::condition_variable ended;
  bool done = false;
  bool killed = false;
  std::thread watchdog([&] {
    std::unique_lock lock(watch_mutex);
    if (!ended.wait_for(lock, limit, [&] { return done; })) {
      killed = true;
      (*child)->kill_tree();
    }
  });
  const int code = (*child)->wait();
  {
    std::lock_guard lock(watch_mutex);
    done = true;
  }
  ended.notify_all();
  watchdog.join();
  if (killed || code != 0) return std::nullopt;
  std::lock_guard lock(mutex);
  if (!is_valid_utf8(out)) return std::nullopt;
  std::string_view text = out;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return trim_unicode(text);
}

}  // namespace corvantix::health
