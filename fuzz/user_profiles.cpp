// What the profile listing script prints. Every profile that reads writes back as a
// record that reads the same.
#include "disk/user_profiles.h"

#include <string>

#include "fuzz_input.h"
#include "wire/writer.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  for (const disk::UserProfile& profile : disk::parse_user_profiles(text)) {
    const std::string written = wire::encode(profile);
    const std::vector<disk::UserProfile> back = disk::parse_user_profiles(written);
    if (back.size() != 1 || !(back[0] == profile)) {
      fuzzing::fail("a profile that does not read back", written);
    }
  }
  return 0;
}
