// Test programs on the stand-in drive: a copy of the built helper at the mapped path.
#include <filesystem>

#include "platform/linux/standin.h"
#include "support/fake_powershell.h"
#include "support/test_paths.h"

namespace corvantix::testing {

bool put_test_program(TempRoot& root, const std::string& tool, const std::string& target) {
  const std::filesystem::path host = platform::linux_standin::to_host(root.host_root(), target);
  std::error_code ec;
  std::filesystem::create_directories(host.parent_path(), ec);
  return std::filesystem::copy_file(::corvantix::testing::test_bin_dir() + "/" + tool, host,
                                    std::filesystem::copy_options::overwrite_existing, ec);
}

void take_back_test_program(TempRoot& root, const std::string& target) {
  // The root goes with the test; only the records are cleared for the next fake.
  const std::string host = platform::linux_standin::to_host(root.host_root(), target);
  std::error_code ec;
  std::filesystem::remove(host, ec);
  for (const char* suffix : {".calls", ".turn"}) std::filesystem::remove(host + suffix, ec);
  std::filesystem::remove_all(host + ".answers", ec);
}

}  // namespace corvantix::testing
