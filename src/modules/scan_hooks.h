#pragma once
// How an engine reports found items and learns of a cancel request without extra
// parameters: the scan run installs a sink on the engine's thread; on a thread
// without one (a pipeline step, several modules scanned in one call) both calls do
// nothing and the engine runs to its end.
#include <cstdint>
#include <string_view>

namespace corvantix {

class ScanProgressSink {
 public:
  virtual ~ScanProgressSink() = default;
  virtual bool cancelled() const = 0;
  // One found item of `bytes` bytes at `path`.
  virtual void counted(std::string_view path, std::uint64_t bytes) = 0;
};

namespace detail {
inline thread_local ScanProgressSink* scan_progress_sink = nullptr;
}  // namespace detail

// Puts `sink` on this thread for the scope's life; the one it replaces comes back after.
class ScopedScanProgress {
 public:
  explicit ScopedScanProgress(ScanProgressSink& sink) : previous_(detail::scan_progress_sink) {
    detail::scan_progress_sink = &sink;
  }
  ~ScopedScanProgress() { detail::scan_progress_sink = previous_; }
  ScopedScanProgress(const ScopedScanProgress&) = delete;
  ScopedScanProgress& operator=(const ScopedScanProgress&) = delete;

 private:
  ScanProgressSink* previous_;
};

inline bool is_scan_cancelled() {
  const ScanProgressSink* sink = detail::scan_progress_sink;
  return sink != nullptr && sink->cancelled();
}

inline void emit_scan_progress(std::string_view path, std::uint64_t bytes) {
  if (ScanProgressSink* sink = detail::scan_progress_sink) sink->counted(path, bytes);
}

}  // namespace corvantix
