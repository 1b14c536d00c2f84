#include "support/test_paths.h"

namespace corvantix::testing {

std::string fixtures_dir() { return CORVANTIX_TEST_FIXTURES; }

std::string test_bin_dir() { return CORVANTIX_TEST_BIN_DIR; }

}  // namespace corvantix::testing
