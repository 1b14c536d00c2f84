// The alternate-data-stream script's JSON output and Zone.Identifier texts. Reading
// never throws; an accepted listing re-reads the same, each entry's Length came from a
// JSON integer, and zone values are trimmed, non-empty texts.
#include <string>

#include "core/text.h"
#include "forensics/ads_streams.h"
#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  auto listing = forensics::parse_stream_listing(text);
  if (listing) {
    auto again = forensics::parse_stream_listing(text);
    if (!again || *again != *listing) fuzzing::fail("a listing read twice differs");
  } else if (!listing.error().starts_with("parse json: ")) {
    fuzzing::fail("a refusal without its prefix", listing.error());
  }
  (void)forensics::parse_zone_id(text);
  for (const char* key : {"HostUrl", "ReferrerUrl"}) {
    if (auto value = forensics::find_zone_value(text, key)) {
      if (value->empty() || trim_unicode(*value) != *value)
        fuzzing::fail("an untrimmed value", *value);
    }
  }
  return 0;
}
