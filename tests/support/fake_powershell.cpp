#include "support/fake_powershell.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "core/winpath.h"
#include "wire/json.h"

namespace corvantix::testing {

FakePowerShell::FakePowerShell(TempRoot& root)
    : root_(root),
      program_(root.ctx().processes->system_program("WindowsPowerShell\\v1.0\\powershell.exe")) {
  take_back_test_program(root_, program_);  // leftovers of an interrupted run
  installed_ = put_test_program(root_, "fake_powershell", program_);
}

FakePowerShell::~FakePowerShell() {
  if (installed_) take_back_test_program(root_, program_);
}

std::string FakePowerShell::answers_dir() const { return program_ + ".answers"; }

void FakePowerShell::answer(const std::string& name, const std::string& recording) {
  auto& fs = *root_.ctx().fs;
  (void)fs.create_directories(answers_dir());
  if (Status s = fs.write_file(winpath::join(answers_dir(), name), recording); !s) {
    ADD_FAILURE() << "cannot write the answer " << name << ": " << s.error();
  }
}

void FakePowerShell::answer_when(const std::string& name, const std::string& needle,
                                 const std::string& recording) {
  // The condition travels as the recording's first line, so `needle` must not hold a line break:
  // `Get-Item` with recording `ok` is stored as `#when Get-Item`, then `ok`.
  answer(name, "#when " + needle + "\n" + recording);
}

std::vector<wire::Json> FakePowerShell::calls() const {
  std::vector<wire::Json> out;
  auto text = root_.ctx().fs->read_file(program_ + ".calls");
  if (!text) return out;
  for (const std::string& line : split_collect(*text, '\n')) {
    if (line.empty()) continue;
    out.push_back(wire::Json::parse(line, nullptr, false));
  }
  return out;
}

std::vector<std::string> FakePowerShell::scripts() const {
  std::vector<std::string> out;
  for (const wire::Json& call : calls()) {
    const auto& args = call.at("args");
    // Stopping one short keeps `args[i + 1]` in range; writing it as an addition also holds for
    // empty args, where `size() - 1` would wrap.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == "-Command") out.push_back(args[i + 1].get<std::string>());
    }
  }
  return out;
}

}  // namespace corvantix::testing
