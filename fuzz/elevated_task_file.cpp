// Task files of the elevated worker, which the worker reads as administrator. A file
// that reads is written again (the client's byte-exact form), which reads as the same
// batch and writes the same bytes; every task then passes through the worker's own
// checks, as the worker would run them.
#include "elevated/task_files.h"
#include "elevated/task_validation.h"
#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto request = elevated::deserialize_elevated_request(fuzzing::as_text(data, size));
  if (!request) return 0;
  const std::string written = elevated::serialize_elevated_request(*request);
  auto again = elevated::deserialize_elevated_request(written);
  if (!again) fuzzing::fail("a written task file does not read", written, again.error());
  if (!(*again == *request)) fuzzing::fail("a batch changes on its way through the file", written);
  if (elevated::serialize_elevated_request(*again) != written) {
    fuzzing::fail("a batch is written differently twice", written);
  }
  for (const elevated::ElevatedTask& task : request->tasks) {
    if (!elevated::validate_elevated_task(task)) (void)elevated::prepared_for_run(task);
  }
  return 0;
}
