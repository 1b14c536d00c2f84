#pragma once
// The real pwsh behind the stand-in's Windows PowerShell: a small launcher put at the
// stand-in drive's System32\WindowsPowerShell\v1.0\powershell.exe that dot-sources the
// stubs (tests/fixtures/pwsh/stubs.ps1, then the test's own) before the script the
// product hands over, so the product's own code runs the script and reads its output.
// pwsh is the program CORVANTIX_REAL_PWSH names (scripts/powershell-test.sh installs it);
// without that variable the tests skip, with it set to a program that is not there
// they fail.
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::testing {

// The values that reach a script from outside in the hostile-value table: each holds
// one of the characters that end a literal or start code.
const std::vector<std::string>& hostile_values();

class RealPowerShell {
 public:
  // `stubs`: PowerShell text run after the common stubs, before the script.
  RealPowerShell(TempRoot& root, std::string_view stubs);
  RealPowerShell(const RealPowerShell&) = delete;
  RealPowerShell& operator=(const RealPowerShell&) = delete;

  bool available() const { return available_; }

  // One record per stub call so far: {"command":..., "args":[...], "input":[...]}.
  std::vector<wire::Json> calls() const;
  std::vector<wire::Json> calls_of(std::string_view command) const;
  // The fake registry after the last change: key -> {value name -> value}.
  wire::Json registry() const;
  // Standard error of every run so far.
  std::string errors() const;
  // How many times the launcher started pwsh.
  int runs() const;

 private:
  std::string file(std::string_view name) const;
  std::string read(std::string_view name) const;

  std::string dir_;
  bool available_ = false;
};

}  // namespace corvantix::testing
