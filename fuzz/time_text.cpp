// RFC 3339 time texts (stores, script output, the page). A time that reads is written
// in both forms, and each reads back as the same instant; the day counts of the civil
// calendar invert each other.
#include "wire/time_text.h"

#include <cstring>

#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  if (auto t = wire::parse_time(text)) {
    for (const std::string& written : {wire::format_time_z(*t), wire::format_time_offset(*t)}) {
      auto again = wire::parse_time(written);
      if (!again) fuzzing::fail("a written time does not read", written, again.error());
      if (*again != *t) fuzzing::fail("a time changes on its way through the text", text, written);
    }
  }
  if (size >= sizeof(int)) {
    int raw = 0;
    std::memcpy(&raw, data, sizeof raw);
    const long long days = raw;  // about 5.8 million years either side of 1970
    const wire::CivilDate date = wire::civil_from_days(days);
    if (wire::days_from_civil(date.year, date.month, date.day) != days) {
      fuzzing::fail("civil dates and day counts disagree", text);
    }
  }
  return 0;
}
