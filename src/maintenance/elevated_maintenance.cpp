/*
 * Runs one maintenance task in an elevated worker and reports it as line events followed by one
 * done event. The request goes out in a task file, the worker is launched, and its results are
 * read back from files. While it runs, a shared entry in the tool table carries the reported
 * process id and the cancelled flag. The worker's message is replayed as separate lines only after
 * it has finished, and cancellation overrides whatever the worker reported.
 */
#include "maintenance/elevated_maintenance.h"

#include <charconv>

#include "core/text.h"
#include "elevated/client.h"
#include "elevated/maintenance_run.h"
#include "elevated/run_error.h"

namespace corvantix::maintenance {

namespace {

constexpr std::string_view kRequestLine =
    "[Corvantix] Requesting administrator privileges via UAC\u2026";

// "PID:<n>" with one optional "+"; none for anything else.
std::optional<std::uint32_t> reported_pid(std::string_view raw) {
  const std::string line = trim_unicode(raw);
  if (!std::string_view(line).starts_with("PID:")) return std::nullopt;
  std::string rest = trim_unicode(std::string_view(line).substr(4));
  std::string_view digits = rest;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Only one plus sign is allowed: "PID: +42" gives 42, while "PID:++42" and "PID:-42" give none.
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
  std::uint32_t pid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // Digits must fill the rest of the line and fit 32 bits, so "12x" and 4294967296 are both
  // refused.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return pid;
}

// The worker's results, or why there are none. The task file and the result file are
// removed before it returns.
elevated::ElevatedRunResult run_worker(const MaintenancePorts& ports, const std::string& id,
                                       ToolProcessEntry& entry) {
  elevated::ElevatedRunResult out;
  auto path = elevated::new_elevated_task_path(ports.ctx);
  if (!path) {
    out.error = elevated::ElevatedRunError::io(path.error());
    return out;
  }
  // Set up before the write so that each later return, including a failed write or launch, also
  // cleans up. The results in the last statement are read before the destructor runs.
  elevated::TaskFilesCleanup cleanup(ports.ctx, *path);
  const std::string bytes = elevated::serialize_elevated_request(
      {elevated::ELEVATED_PROTOCOL_VERSION, {elevated::RunMaintenanceTask{id}}});
  auto written = elevated::write_task_file(ports.ctx, *path, bytes);
  if (!written) {
    out.error = elevated::ElevatedRunError::io(written.error());
    return out;
  }
  bool reading = true;  // the transcript ignores everything after a line that is not UTF-8
  bool have_pid = false;
  const auto on_line = [&](const std::string& line) {
    if (!reading) return;
    if (!is_valid_utf8(line)) {
      reading = false;
      return;
    }
    // The first reported id wins; a later line of the same form can't overwrite it.
    if (have_pid) return;
    if (auto pid = reported_pid(line)) {
      entry.pid.store(*pid);
      have_pid = true;
    }
  };
  const elevated::ElevatedClientPorts client{ports.ctx, ports.elevation, ports.identity};
  if (auto failed = elevated::launch_elevated_worker(client, *written, on_line)) {
    out.error = std::move(failed);
    return out;
  }
  return elevated::read_elevated_results(ports.ctx, *path);
}

// Splits at "\n" (one "\r" before it removed); a final "\n" adds no empty line.
std::vector<std::string> message_lines(std::string_view message) {
  std::vector<std::string> out;
  while (!message.empty()) {
    const size_t nl = message.find('\n');
    std::string_view line = message.substr(0, nl);
    // Only a carriage return in front of a line feed is dropped: "a\r\nb\r" gives "a" and "b\r".
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    message.remove_prefix(nl + 1);
  }
  return out;
}

void replay(const MaintenancePorts& ports, const std::string& id, std::string_view message) {
  for (const std::string& line : message_lines(message)) {
    std::string_view view = line;
    std::string_view stream = kStdoutStream;
    // Prefixes choose the stream and are cut off by their length, nine and seven characters. Lines
    // with neither go to standard output unchanged.
    if (view.starts_with("[stderr] ")) {
      stream = kStderrStream;
      view.remove_prefix(9);
    } else if (view.starts_with("[exit] ")) {
      stream = kInfoStream;
      view.remove_prefix(7);
    }
    ports.emit(kMaintLineEvent, maint_line_payload(id, stream, view));
  }
}

}  // namespace

ToolRunResult run_through_worker(const MaintenancePorts& ports, const MaintenanceTask& task) {
  const std::string& id = task.id;
  ports.emit(kMaintLineEvent, maint_line_payload(id, kInfoStream, kRequestLine));

  auto entry = std::make_shared<ToolProcessEntry>(nullptr, true);
  // A flag left from an earlier run must not stop this one.
  const std::string flag = elevated::maintenance_cancel_flag_path(ports.ctx, id);
  // Removal has to come before the launch; done later, it could delete a flag meant for this run.
  if (!flag.empty()) (void)ports.ctx.fs->remove_file(flag);
  ToolTableSlot slot(ports.table, id, entry);
  const elevated::ElevatedRunResult run = run_worker(ports, id, *entry);
  slot.release();
  // Read once after the slot is released, so the abort line and the result below rest on the same
  // value.
  const bool cancelled = entry->cancelled.load();

  ToolRunResult result{id, -1, false, cancelled};
  if (!run.ok()) {
    // A cancelled run that also failed reports only the abort; the elevation error is not shown.
    // The exit code stays -1 on this path.
    if (cancelled) {
      ports.emit(kMaintLineEvent, maint_line_payload(id, kInfoStream, kAbortLine));
    } else {
      ports.emit(kMaintLineEvent,
                 maint_line_payload(id, kStderrStream,
                                    "[Corvantix] Elevation failed: " +
                                        elevated::format_elevated_run_error(*run.error)));
    }
    ports.emit(kMaintDoneEvent, tool_run_result_to_json(result));
    return result;
  }

  // Stands in when the run succeeded but returned no results, since taking the last element of an
  // empty list is undefined.
  elevated::ElevatedResult last{false, "Empty elevated result"};
  if (!run.results.empty()) last = run.results.back();
  replay(ports, id, last.message);
  if (cancelled) {
    ports.emit(kMaintLineEvent, maint_line_payload(id, kInfoStream, kAbortLine));
  }
  result.ok = last.ok && !cancelled;
  // This is not the tool's own exit code: success gives 0 and anything else 1, so a worker that
  // succeeded but was cancelled yields 1.
  result.exit_code = result.ok ? 0 : 1;
  ports.emit(kMaintDoneEvent, tool_run_result_to_json(result));
  return result;
}

}  // namespace corvantix::maintenance
