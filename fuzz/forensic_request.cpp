// Forensic read requests (the page's arguments, and task files of the elevated
// worker). A request that decodes is written in its full form, which decodes to the
// same request.
#include "forensics/read_request.h"
#include "fuzz_input.h"
#include "wire/json.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = wire::parse_json(fuzzing::as_text(data, size));
  if (!value) return 0;
  auto request = forensics::deserialize_forensic_read_request(*value);
  if (!request) return 0;
  const std::string written = forensics::write_forensic_read_request(*request);
  auto again_value = wire::parse_json(written);
  if (!again_value) fuzzing::fail("a written request is no JSON", written);
  auto again = forensics::deserialize_forensic_read_request(*again_value);
  if (!again) fuzzing::fail("a written request does not decode", written, again.error());
  if (!(*again == *request))
    fuzzing::fail("a request changes on its way through the text", written);
  return 0;
}
