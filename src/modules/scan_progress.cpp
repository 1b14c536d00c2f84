/*
 * Keeps one scan's running totals and turns them into JSON progress events at a limited rate. Each
 * counted item updates the totals and reads the clock; once the interval has passed, a payload is
 * built, encoded and handed to the emitter.
 */
#include "modules/scan_progress.h"

#include <limits>
#include <utility>

namespace corvantix {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Compares against the remaining room because a + b itself could wrap: with a = max - 1 and b =
  // 5, 5 > 1 yields max.
  return b > max - a ? max : a + b;
}

}  // namespace

SteadyTime steady_now() { return std::chrono::steady_clock::now(); }

std::string encode_scan_progress(const ScanProgressPayload& payload) {
  return wire::encode(payload);
}

std::uint64_t whole_ms_between(SteadyTime from, SteadyTime to) {
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// start_ calls the member clock_, which must stay declared before it; the parameter has been moved
// from by then.
ScanProgressContext::ScanProgressContext(ProgressEmitter emit, std::string module_id,
                                         std::string module_name, runtime::CancelFlag flag,
                                         SteadyClock clock)
    : emit_(std::move(emit)),
      module_id_(std::move(module_id)),
      module_name_(std::move(module_name)),
      flag_(std::move(flag)),
      clock_(std::move(clock)),
      start_(clock_()),
      last_emit_(start_) {}

bool ScanProgressContext::cancelled() const { return flag_.is_cancelled(); }

void ScanProgressContext::counted(std::string_view path, std::uint64_t bytes) {
  items_ = saturating_add(items_, 1);
  bytes_ = saturating_add(bytes_, bytes);
  const SteadyTime now = clock_();
  // Items at 150, 210 and 390 ms give one event, at 210; the next is due from 410.
  if (whole_ms_between(last_emit_, now) <
      static_cast<std::uint64_t>(scan_progress_interval.count())) {
    return;
  }
  last_emit_ = now;
  if (!emit_) return;
  ScanProgressPayload payload;
  payload.bytes = bytes_;
  payload.current_path = std::string(path);
  payload.duration_ms = whole_ms_between(start_, now);
  payload.items = items_;
  payload.module_id = module_id_;
  payload.module_name = module_name_;
  payload.phase = ScanPhase::scanning;
  emit_(encode_scan_progress(payload));
}

}  // namespace corvantix
