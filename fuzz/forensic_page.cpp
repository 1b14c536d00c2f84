// Forensic page texts (the elevated worker's readForensic result, read back by the
// window). A page that reads is written, and the written text reads and writes again
// to the same text.
#include "forensics/page_json.h"
#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto page = forensics::parse_wire_page(fuzzing::as_text(data, size));
  if (!page) return 0;
  auto written = forensics::write_forensic_page_json(*page);
  if (!written) return 0;  // a path that is not Unicode is refused in writing
  auto again = forensics::parse_wire_page(*written);
  if (!again) fuzzing::fail("a written page does not read", *written, again.error());
  auto rewritten = forensics::write_forensic_page_json(*again);
  if (!rewritten || *rewritten != *written) {
    fuzzing::fail("a page changes on its way through the text", *written,
                  rewritten ? *rewritten : rewritten.error());
  }
  return 0;
}
