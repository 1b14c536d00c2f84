// Icon locations as registry values and shortcuts write them. The path found is a part
// of the trimmed text, and a location made of that path and index reads back alike.
#include "apps/icon_location.h"

#include <string>

#include "core/text.h"
#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  const apps::IconLocation got = apps::split_icon_location(text);
  if (trim_unicode(text).find(got.path) == std::string::npos) {
    fuzzing::fail("the path is not part of the text", text, got.path);
  }
  // An unquoted location's path holds no switch, so the index alone decides again.
  if (got.index != 0 && !trim_unicode(text).starts_with('"')) {
    const std::string again = got.path + "," + std::to_string(got.index);
    const apps::IconLocation back = apps::split_icon_location(again);
    if (back.index != got.index) fuzzing::fail("an index does not read back", again);
  }
  return 0;
}
