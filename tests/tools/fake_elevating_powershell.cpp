// Test helper standing in for Windows PowerShell in the Wine end-to-end test (put at
// System32\WindowsPowerShell\v1.0\powershell.exe for the test's duration). It knows the
// two scripts the elevated road runs:
// - the elevation check (a script holding "IsInRole"): prints "True";
// - the launch script: reads the -FilePath literal and the -ArgumentList literals by
//   PowerShell's rules (any unpaired one of the five quote characters ends a literal),
//   joins the arguments with spaces as Start-Process does, starts the program with that
//   command line, prints "PID:<id>", waits, prints "EXIT:<code>". With
//   CVX_FAKE_UAC=decline it prints the declined prompt's "ERRCODE:" and "ERR:" lines.
#include <cstdio>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

#include "../support/powershell_literal_reader.h"
#include "core/text.h"
#include "platform/process_entry.h"

namespace {

using corvantix::testing::read_powershell_literal;

// The literals of "@('a','b',...)" starting at `at` (just after "@(").
std::vector<std::string> literal_list(const std::string& script, std::size_t at) {
  std::vector<std::string> out;
  for (;;) {
    auto literal = read_powershell_literal(script, at);
    if (!literal) return out;
    out.push_back(literal->value);
    at = literal->end;
    if (at >= script.size() || script[at] != ',') return out;
    ++at;
  }
}

int launch(const std::string& script) {
  const std::size_t file_at = script.find("-FilePath ");
  const std::size_t list_at = script.find("-ArgumentList @(");
  if (file_at == std::string::npos || list_at == std::string::npos) return 3;
  auto program = read_powershell_literal(script, file_at + 10);
  if (!program) return 3;
  const std::vector<std::string> args = literal_list(script, list_at + 16);
  std::string joined;
  for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + a;
#ifdef _WIN32
  char answer[32] = {};
  if (GetEnvironmentVariableA("CVX_FAKE_UAC", answer, sizeof answer) > 0 &&
      std::string(answer) == "decline") {
    std::printf(
        "ERRCODE:1223\nERR:This command cannot be run due to the error: The operation "
        "was canceled by the user.\n");
    return 0;
  }
  std::wstring line =
      L"\"" +
      std::wstring(
          reinterpret_cast<const wchar_t*>(corvantix::utf8_to_utf16(program->value).c_str())) +
      L"\" " + reinterpret_cast<const wchar_t*>(corvantix::utf8_to_utf16(joined).c_str());
  const std::wstring application =
      reinterpret_cast<const wchar_t*>(corvantix::utf8_to_utf16(program->value).c_str());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &si, &pi)) {
    std::printf("ERRCODE:%lu\nERR:This command cannot be run due to the error: start failed\n",
                GetLastError());
    return 0;
  }
  std::printf("PID:%lu\n", pi.dwProcessId);
  std::fflush(stdout);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::printf("EXIT:%ld\n", static_cast<long>(code));
  return 0;
#else
  (void)joined;
  return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = corvantix::platform::command_line_arguments(argc, argv);
  std::string script;
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "-Command") script = args[i + 1];
  }
  if (script.find("IsInRole") != std::string::npos) {
    std::printf("True\n");
    return 0;
  }
  if (script.find("Start-Process") != std::string::npos) return launch(script);
  return 1;
}
