#pragma once
// Paths of the helper programs of tests/tools, built beside the test binary.
#include <string>

namespace corvantix::testing {

// "<folder of this test binary>\<name>.exe".
std::string test_tool(const std::string& name);

// The Windows system folder (System32).
std::string system32();

// Puts a copy of `replacement` at `target` for the object's life (a system program such
// as System32's powershell.exe); the file that was there comes back.
class SwappedFile {
 public:
  SwappedFile(const std::string& replacement, const std::string& target);
  ~SwappedFile();
  SwappedFile(const SwappedFile&) = delete;
  SwappedFile& operator=(const SwappedFile&) = delete;
  bool ok() const { return ok_; }

 private:
  std::wstring target_, backup_;
  bool had_original_ = false;
  bool ok_ = false;
};

}  // namespace corvantix::testing
