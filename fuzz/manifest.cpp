// Manifest reading (a module's "manifest.json", or the text the page saves). A manifest
// that reads is written as the module list sends it, and that text reads back as the
// same manifest.
#include "modules/manifest.h"

#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto manifest = parse_manifest(fuzzing::as_text(data, size));
  if (!manifest) return 0;
  const std::string written = serialize_manifest(*manifest);
  auto again = parse_manifest(written);
  if (!again) fuzzing::fail("a written manifest does not read", written, again.error());
  if (!(*again == *manifest)) {
    fuzzing::fail("a manifest changes on its way through the text", written,
                  serialize_manifest(*again));
  }
  return 0;
}
