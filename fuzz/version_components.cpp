// Version texts of package managers' tables ("v1.2.3-beta+7"). The numbers read, joined
// with dots, read back as the same numbers; a version compared with itself is no bump.
#include <string>

#include "fuzz_input.h"
#include "packages/version_bump.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [current, available] = fuzzing::split_first_line(fuzzing::as_text(data, size));
  if (auto numbers = packages::parse_version_components(current)) {
    std::string joined;
    for (std::uint64_t n : *numbers) joined += (joined.empty() ? "" : ".") + std::to_string(n);
    auto back = packages::parse_version_components(joined);
    if (!back || *back != *numbers) fuzzing::fail("numbers do not read back", current, joined);
  }
  if (packages::classify_version_bump(current, current) != "other")
    fuzzing::fail("a version is a bump from itself", current);
  const std::string bump = packages::classify_version_bump(current, available);
  if (bump != "major" && bump != "minor" && bump != "patch" && bump != "other")
    fuzzing::fail("an unknown bump", current, available);
  return 0;
}
