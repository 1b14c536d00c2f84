/*
 * Starts no server: the function fills why with instructions and returns an empty string.
 */
#include "support/https_fixture.h"

namespace corvantix::testing {

std::string start_https_fixture(std::string& why) {
  why =
      "no HTTPS fixture server: scripts/wine-test.sh starts it and names its folder in "
      "CORVANTIX_TEST_HTTPS_STATE";
  return {};
}

}  // namespace corvantix::testing
