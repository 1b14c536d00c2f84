// What the driver scripts print (the driver store, Windows Update's offers, stale
// drivers), read by both parsers. Every entry they keep encodes to JSON that reads back
// and decodes to the same entry, and every category is one of the report's seven.
#include <string>

#include "drivers/driver_store.h"
#include "drivers/driver_updates.h"
#include "fuzz_input.h"
#include "wire/json.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  for (const drivers::DriverEntry& entry : drivers::parse_driver_entries(text)) {
    const std::string json = wire::encode(entry);
    auto back = wire::decode_text<drivers::DriverEntry>(json);
    if (!back || !(*back == entry)) fuzzing::fail("a store entry that does not read back", json);
  }
  static const std::string kCategories[] = {"Audio", "Connectivity", "Display", "Storage",
                                            "Input", "Printer",      "Other"};
  for (const drivers::DriverUpdate& update : drivers::parse_driver_updates(text, "wua")) {
    bool known = false;
    for (const std::string& c : kCategories) known = known || c == update.category;
    if (!known) fuzzing::fail("an unknown category", update.category);
    if (update.source != "wua") fuzzing::fail("another source", update.source);
    const std::string json = wire::encode(update);
    auto back = wire::decode_text<drivers::DriverUpdate>(json);
    if (!back || !(*back == update)) fuzzing::fail("an update that does not read back", json);
  }
  return 0;
}
