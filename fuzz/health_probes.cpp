// Probe script output (what Windows PowerShell printed), read by each of the eleven
// probes. Every reading is a card of its own probe with one of the four statuses, and
// its JSON is valid UTF-8 that reads back.
#include "health/health_probes.h"

#include <string>

#include "core/text.h"
#include "fuzz_input.h"
#include "wire/json.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  // The runner hands over UTF-8 only.
  if (!is_valid_utf8(text)) return 0;
  for (const health::HealthProbe& probe : health::health_probe_table()) {
    const health::HealthMetric m = health::attach_health_action(probe.read(text));
    if (m.id != probe.id) fuzzing::fail("a card of another probe", probe.id, m.id);
    if (m.status != "ok" && m.status != "warn" && m.status != "bad" && m.status != "unknown") {
      fuzzing::fail("an unknown status", probe.id, m.status);
    }
    const std::string json = health::serialize_health_metric(m);
    if (!is_valid_utf8(json) || !wire::parse_json(json)) fuzzing::fail("unreadable card", json);
  }
  return 0;
}
