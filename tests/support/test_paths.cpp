/*
 * Hands out two folder paths fixed by build macros and reads fixture files whole, in binary mode
 * so that line endings arrive unchanged.
 */
#include "support/test_paths.h"

#include <fstream>
#include <sstream>

namespace corvantix::testing {

std::string fixtures_dir() { return CORVANTIX_TEST_FIXTURES; }

std::string test_bin_dir() { return CORVANTIX_TEST_BIN_DIR; }

std::string read_fixture(const std::string& relative) {
  std::ifstream in(fixtures_dir() + "/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace corvantix::testing
