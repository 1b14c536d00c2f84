// A checksum file published beside an update asset. A digest that is read is 64
// lower-case hexadecimal digits found, in some letter case, in the first 4,096 bytes.
#include <string>

#include "core/text.h"
#include "fuzz_input.h"
#include "update/update_download.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  auto digest = update::read_expected_sha256(text);
  if (!digest) return 0;
  if (digest->size() != 64 || ascii_lower(*digest) != *digest)
    fuzzing::fail("not a digest", *digest);
  if (ascii_lower(text.substr(0, 4096)).find(*digest) == std::string::npos) {
    fuzzing::fail("a digest that is not in the file", text, *digest);
  }
  return 0;
}
