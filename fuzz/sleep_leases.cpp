// The lease file and the excluded-apps file as read from disk. Whatever reads as leases
// writes back in the indented form and reads again as the same leases; the same for
// the excluded ids.
#include <string>

#include "fuzz_input.h"
#include "performance/running_app_stores.h"
#include "wire/record.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  if (const auto leases = performance::parse_sleep_leases(text)) {
    const std::string written = wire::encode_pretty(*leases);
    const auto back = performance::parse_sleep_leases(written);
    if (!back || *back != *leases) fuzzing::fail("leases that do not read back", written);
  }
  if (const auto ids = performance::parse_excluded_apps(text)) {
    const std::string written = wire::encode_pretty(*ids);
    const auto back = performance::parse_excluded_apps(written);
    if (!back || *back != *ids) fuzzing::fail("excluded ids that do not read back", written);
  }
  return 0;
}
