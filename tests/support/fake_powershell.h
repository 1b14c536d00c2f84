#pragma once
// The recorded-output fake of tests/tools/fake_powershell put where Windows PowerShell
// lives: the stand-in drive's System32 on Linux, the Wine prefix's System32 under Wine
// (the prefix's own powershell.exe comes back when the object goes). Not installed on
// real Windows, where it would replace the system's PowerShell: tests skip there.
#include <string>
#include <vector>

#include "support/temp_root.h"
#include "wire/json_fwd.h"

namespace corvantix::testing {

class FakePowerShell {
 public:
  explicit FakePowerShell(TempRoot& root);
  ~FakePowerShell();
  FakePowerShell(const FakePowerShell&) = delete;
  FakePowerShell& operator=(const FakePowerShell&) = delete;

  bool installed() const { return installed_; }
  // Windows path of the fake (System32\WindowsPowerShell\v1.0\powershell.exe).
  const std::string& program() const { return program_; }

  // An answer played in turn by the starts that no `answer_when` answers; answers are
  // taken in name order. `recording` lines: "#exit N", "#stderr TEXT", "#bom", or
  // standard output.
  void answer(const std::string& name, const std::string& recording);
  // An answer to every start whose script holds `needle`.
  void answer_when(const std::string& name, const std::string& needle,
                   const std::string& recording);

  // One record per start so far: {"args":[...],"env":{...},"answer":name or null}.
  std::vector<wire::Json> calls() const;
  // The "-Command" text of each start so far.
  std::vector<std::string> scripts() const;

 private:
  std::string answers_dir() const;

  TempRoot& root_;
  std::string program_;
  bool installed_ = false;
};

// Platform parts: puts the built helper `tool` at `target` (keeping what was there), and
// puts it back.
bool put_test_program(TempRoot& root, const std::string& tool, const std::string& target);
void take_back_test_program(TempRoot& root, const std::string& target);

}  // namespace corvantix::testing
