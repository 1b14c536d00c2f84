// What a module's PowerShell script prints as found items. Reading never fails with an
// empty error, and an output read once reads alike a second time.
#include "fuzz_input.h"
#include "modules/engine_powershell.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  auto items = parse_script_output(text);
  if (!items) {
    if (items.error().empty()) fuzzing::fail("a refusal without a reason", text);
    return 0;
  }
  auto again = parse_script_output(text);
  if (!again || *again != *items) fuzzing::fail("one output read two ways", text);
  return 0;
}
