// What the boot report script prints and what a drift snapshot file holds. A boot report
// that reads has its average between its shortest and longest start and its newest start
// as the last; a snapshot that reads writes itself back, pretty, to the same snapshot.
#include <algorithm>
#include <string>

#include "fuzz_input.h"
#include "health/boot_report.h"
#include "health/drift_snapshot.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  const health::BootReport report = health::parse_boot_report(text);
  if (report.events.empty()) {
    if (report.average_ms != 0 || report.last_ms != 0) fuzzing::fail("figures without starts");
  } else {
    std::uint64_t low = report.events[0].boot_time_ms;
    std::uint64_t high = low;
    for (const health::BootEvent& e : report.events) {
      low = std::min(low, e.boot_time_ms);
      high = std::max(high, e.boot_time_ms);
    }
    if (report.average_ms < low || report.average_ms > high) {
      fuzzing::fail("an average outside the starts", std::to_string(report.average_ms));
    }
    if (report.last_ms != report.events[0].boot_time_ms) fuzzing::fail("another last start");
  }

  auto snapshot = health::parse_drift_snapshot(text);
  if (snapshot) {
    const std::string written = wire::encode_pretty(*snapshot);
    auto back = health::parse_drift_snapshot(written);
    if (!back || !(*back == *snapshot))
      fuzzing::fail("a snapshot that does not read back", written);
  }
  return 0;
}
