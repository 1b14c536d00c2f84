// Pipeline files (the store's "pipelines\<id>.json" and imported files). A pipeline that
// reads is written in both forms (the indented file form and the compact form of the
// command results); each reads back as the same pipeline, and writing that again gives
// the same bytes.
#include "fuzz_input.h"
#include "pipelines/pipeline_wire.h"

using namespace corvantix;

namespace {

void check_form(const pipelines::Pipeline& pipeline, const std::string& written, const char* form,
                std::string (*write)(const pipelines::Pipeline&)) {
  auto again = pipelines::deserialize_pipeline(written);
  if (!again) fuzzing::fail(form, written, again.error());
  if (!(*again == pipeline))
    fuzzing::fail("a pipeline changes on its way through the text", written);
  if (write(*again) != written) fuzzing::fail("a pipeline is written differently twice", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto pipeline = pipelines::deserialize_pipeline(fuzzing::as_text(data, size));
  if (!pipeline) return 0;
  check_form(*pipeline, pipelines::write_pipeline_pretty(*pipeline),
             "a written pipeline file does not read", pipelines::write_pipeline_pretty);
  check_form(*pipeline, pipelines::serialize_pipeline(*pipeline),
             "a compact pipeline does not read", pipelines::serialize_pipeline);
  return 0;
}
