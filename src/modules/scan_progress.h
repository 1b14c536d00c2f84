#pragma once
// The "scan://progress" event of a scan started by `run_scan`, and the state through
// which the engine's found items turn into "scanning" events on the engine's thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "modules/scan_hooks.h"
#include "runtime/cancel_flag.h"
#include "wire/record.h"

namespace corvantix {

inline constexpr std::string_view scan_progress_event = "scan://progress";
// The least time between two "scanning" events of one scan, however many items it finds.
inline constexpr std::chrono::milliseconds scan_progress_interval{200};

using SteadyTime = std::chrono::steady_clock::time_point;
// The monotonic clock of a scan run; tests hand in one they move themselves.
using SteadyClock = std::function<SteadyTime()>;
SteadyTime steady_now();

// Receives each payload as compact JSON text. Delivery failures stay with the receiver:
// a scan never changes its course over an event.
using ProgressEmitter = std::function<void(std::string payload)>;

enum class ScanPhase { started, scanning, completed };

// One payload. The members are declared in the alphabetical order of their keys, which
// is the order they are written in.
struct ScanProgressPayload {
  std::uint64_t bytes = 0;
  std::optional<std::string> current_path;  // "scanning" only; otherwise the key is left out
  std::uint64_t duration_ms = 0;
  std::uint64_t items = 0;
  std::string module_id;
  std::string module_name;
  ScanPhase phase = ScanPhase::started;

  bool operator==(const ScanProgressPayload&) const = default;
};

std::string encode_scan_progress(const ScanProgressPayload& payload);

// Whole milliseconds from `from` to `to`; 0 when `to` reads earlier.
std::uint64_t whole_ms_between(SteadyTime from, SteadyTime to);

// The state of the one engine call that a `run_scan` job runs. Put it on the engine's
// thread with ScopedScanProgress: the engine then counts each found item into it and
// reads the scan's cancel flag through it. Only that thread touches it.
class ScanProgressContext final : public ScanProgressSink {
 public:
  // Reads `clock` once: the start of the scan and the time of the last "scanning" event.
  ScanProgressContext(ProgressEmitter emit, std::string module_id, std::string module_name,
                      runtime::CancelFlag flag, SteadyClock clock);

  bool cancelled() const override;
  // Adds one item (both counters stop at the largest value instead of wrapping) and
  // emits "scanning" once 200 ms have passed since the last one.
  void counted(std::string_view path, std::uint64_t bytes) override;

  std::uint64_t items() const { return items_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  ProgressEmitter emit_;
  std::string module_id_;
  std::string module_name_;
  runtime::CancelFlag flag_;
  SteadyClock clock_;
  SteadyTime start_;
  SteadyTime last_emit_;
  std::uint64_t items_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace corvantix

namespace corvantix::wire {

template <>
struct Enum<ScanPhase> {
  static constexpr std::string_view name = "ScanPhase";
  static constexpr EnumName<ScanPhase> values[] = {
      {ScanPhase::started, "started"},
      {ScanPhase::scanning, "scanning"},
      {ScanPhase::completed, "completed"},
  };
};

template <>
struct Record<ScanProgressPayload> {
  using P = ScanProgressPayload;
  static constexpr std::string_view name = "ScanProgressPayload";
  static constexpr auto fields = std::make_tuple(
      field("bytes", &P::bytes), field("currentPath", &P::current_path).skip_if_absent(),
      field("durationMs", &P::duration_ms), field("items", &P::items),
      field("moduleId", &P::module_id), field("moduleName", &P::module_name),
      field("phase", &P::phase));
};

}  // namespace corvantix::wire
