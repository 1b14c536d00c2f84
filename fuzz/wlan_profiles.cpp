// The output of "netsh wlan show profiles" in any language and the FileZilla lists:
// counting never throws and never counts more lines or tags than the text holds.
#include <algorithm>
#include <string>

#include "forensics/credential_collector.h"
#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  const auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (forensics::count_wlan_profiles(text) > lines) fuzzing::fail("more profiles than lines");
  if (forensics::count_filezilla_servers(text) * 8 > text.size()) {
    fuzzing::fail("more servers than tags");
  }
  return 0;
}
