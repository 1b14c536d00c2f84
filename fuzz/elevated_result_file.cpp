// Result files of the elevated worker, read by the instance that started it (the file
// lies in a folder the user can write to). A file that reads is written again, which
// reads as the same results and writes the same bytes.
#include "elevated/task_files.h"
#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto response = elevated::deserialize_elevated_response(fuzzing::as_text(data, size));
  if (!response) return 0;
  const std::string written = elevated::serialize_elevated_response(*response);
  auto again = elevated::deserialize_elevated_response(written);
  if (!again) fuzzing::fail("a written result file does not read", written, again.error());
  if (!(*again == *response)) {
    fuzzing::fail("results change on their way through the file", written);
  }
  if (elevated::serialize_elevated_response(*again) != written) {
    fuzzing::fail("results are written differently twice", written);
  }
  return 0;
}
