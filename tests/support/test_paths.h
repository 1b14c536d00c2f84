// Where the test fixtures and the helper programs lie. Only test_paths.cpp knows the
// build's absolute paths, so every other test object is the same in any checkout and
// the compiler cache can share it.
#pragma once

#include <string>

namespace corvantix::testing {

// The source tree's tests/fixtures folder.
std::string fixtures_dir();
// The folder of the test binary and of the helper programs built beside it.
std::string test_bin_dir();
// The bytes of a file below fixtures_dir(); empty when it cannot be read.
std::string read_fixture(const std::string& relative);

}  // namespace corvantix::testing
