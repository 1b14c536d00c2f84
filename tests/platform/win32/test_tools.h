#pragma once
// Paths of the helper programs of tests/tools, built beside the test binary.
#include <string>

namespace corvantix::testing {

// "<folder of this test binary>\<name>.exe".
std::string test_tool(const std::string& name);

}  // namespace corvantix::testing
