// The strict JSON reader. What it accepts, both writers turn into a text that reads
// back as the same value; positions stay inside the text.
#include "fuzz_input.h"
#include "wire/json.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  (void)wire::position_of(text, size / 2);
  auto value = wire::parse_json(text);
  if (!value) return 0;
  for (const std::string& written : {wire::dump(*value), wire::dump_pretty(*value)}) {
    auto again = wire::parse_json(written);
    if (!again) fuzzing::fail("written JSON does not read back", written, again.error());
    if (*again != *value) fuzzing::fail("written JSON reads back as another value", text, written);
  }
  return 0;
}
