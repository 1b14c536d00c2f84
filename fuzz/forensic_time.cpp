// Forensic time texts (inside pages and requests). A time that reads is written, and
// the written form reads back to the same written form.
#include "forensics/forensic_time.h"

#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto t = forensics::parse_forensic_time(fuzzing::as_text(data, size));
  if (!t) return 0;
  const std::string written = forensics::format_forensic_time(*t);
  auto again = forensics::parse_forensic_time(written);
  if (!again) fuzzing::fail("a written time does not read", written, again.error());
  if (forensics::format_forensic_time(*again) != written) {
    fuzzing::fail("a time changes on its way through the text", written);
  }
  return 0;
}
