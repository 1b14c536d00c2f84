#include "platform/linux/pwsh/real_powershell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/text.h"
#include "support/test_paths.h"

namespace corvantix::testing {

namespace {

std::string slurp(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, which is why runs() is 0 before the
  // launcher has made its file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool spill(const std::filesystem::path& path, std::string_view text) {
  // An ofstream makes no folders, so they come first. A failure here throws instead of returning
  // false.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// A single-quoted PowerShell literal of a host path (host paths of the tests hold no
// quote, but doubling keeps the literal whole whatever they hold).
std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    // The second copy of the quote keeps the literal open: it's becomes 'it''s'.
    if (c == '\'') out += c;
  }
  return out + "'";
}

// The launcher: "-Command TEXT" runs the stubs first in the same scope; "-File PATH"
// (a Windows path of the stand-in drive) runs the file after them. Standard error is
// kept for the test and passed on. The calls Linux cannot make, the current Windows
// identity and its roles and the WinRT toast types, are handed to the stubs
// (Get-StubIdentity, Get-StubPrincipal, StubToastManager, StubToast),
// and the system folder is the stand-in drive's (where a test may put a program). The
// stub types (stub-types.ps1) are loaded only for a script that names them.
constexpr std::string_view kLauncher = R"sh(#!/bin/bash
dir="$(dirname "$0")/pwsh-harness"
export NO_COLOR=1
echo run >>"$dir/runs"
args=()
while (($#)); do
  case "$1" in
    -Command)
      text="${2//'[System.Security.Principal.WindowsIdentity]::GetCurrent()'/(Get-StubIdentity)}"
      text="${text//'([Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::GetCurrent())'/(Get-StubPrincipal)}"
      text="${text//'[Environment]::SystemDirectory'/\$global:StubSystemDirectory}"
      text="${text//'[Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, ContentType = WindowsRuntime]'/[StubToastManager]}"
      text="${text//'[Windows.UI.Notifications.ToastTemplateType]::ToastText02'/\$global:StubToastTemplate}"
      text="${text//'[Windows.UI.Notifications.ToastNotification]::new('/[StubToast]::new(}"
      types=""
      [[ "$text" != *Win32.Registry* && "$text" != *StubToast* ]] || types="; . '$dir/stub-types.ps1'"
      args+=(-Command ". '$dir/stubs.ps1'$types; $text")
      shift 2 ;;
    -File)
      drive="${2:0:1}"
      rest="${2:2}"
      host="$ROOT/$drive${rest//\\//}"
      shift 2
      types=""
      ! grep -q -e Win32.Registry "$host" || types="; . '$dir/stub-types.ps1'"
      args+=(-Command ". '$dir/stubs.ps1'$types; & '$host' @args" "$@")
      break ;;
    *)
      args+=("$1")
      shift ;;
  esac
done
"$PWSH" "${args[@]}" 2>"$dir/stderr.last"
rc=$?
cat "$dir/stderr.last" >>"$dir/stderr"
cat "$dir/stderr.last" >&2
exit $rc
)sh";

}  // namespace

const std::vector<std::string>& hostile_values() {
  // PowerShell also takes U+2018 to U+201B for single quotes, so they stand beside the ASCII one.
  // Invoke-Breakout is the command the tests expect never to be called. The last value is split
  // into two literals because the e after \x9F would be read as one more hex digit.
  static const std::vector<std::string> values = {
      "O'Brien",
      "left \xE2\x80\x98 quote",
      "right \xE2\x80\x99 quote",
      "low \xE2\x80\x9A quote",
      "reversed \xE2\x80\x9B quote",
      "double \" quote",
      "back ` tick",
      "$(Invoke-Breakout)",
      "'; Invoke-Breakout; '",
      "\"; Invoke-Breakout; \"",
      "x | Invoke-Breakout",
      "first line\nInvoke-Breakout",
      "$env:PATH and ${x}",
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
  };
  return values;
}

RealPowerShell::RealPowerShell(TempRoot& root, std::string_view stubs) {
  const char* pwsh = std::getenv("CORVANTIX_REAL_PWSH");
  // An empty variable counts as unset: available_ stays false and no failure is recorded.
  if (pwsh == nullptr || *pwsh == '\0') return;
  struct stat st {};
  if (::stat(pwsh, &st) != 0) {
    // ADD_FAILURE records the failure but does not stop, so the return is what leaves available_
    // false.
    ADD_FAILURE() << "CORVANTIX_REAL_PWSH names " << pwsh << ", which is not there";
    return;
  }
  const std::string program =
      root.ctx().processes->system_program("WindowsPowerShell\\v1.0\\powershell.exe");
  const std::filesystem::path launcher = host_path(root, program);
  // Must be set before the first file() below, which builds on it. The folder name is repeated in
  // the launcher's dir line, so the two change together.
  dir_ = (launcher.parent_path() / "pwsh-harness").string();
  const std::string common = read_fixture("pwsh/stubs.ps1");
  const std::string types = read_fixture("pwsh/stub-types.ps1");
  if (common.empty() || types.empty()) {
    ADD_FAILURE() << "tests/fixtures/pwsh/stubs.ps1 or stub-types.ps1 cannot be read";
    return;
  }
  // The globals come first and the test's own text last, after the common stubs whose helpers it
  // calls. The launcher dot-sources the whole text at every start, not once per object.
  std::string all = "$global:StubLog = " + literal(file("calls")) + "\n" +
                    "$global:StubRegistryFile = " + literal(file("registry.json")) + "\n" +
                    "$global:StubSystemDirectory = " +
                    literal(host_path(root, root.ctx().processes->system_program("")).string()) +
                    "\n" + common + "\n" + std::string(stubs) + "\n";
  std::string text(kLauncher);
  // The two variables go in after the first newline because the #! line has to stay first. ROOT
  // serves -File: C:\a\b.ps1 becomes ROOT/C/a/b.ps1.
  text.insert(text.find('\n') + 1,
              "PWSH=" + literal(pwsh) + "\nROOT=" + literal(root.host_root()) + "\n");
  // Writing truncates, so calls, errors and registry of an earlier object on the same root are
  // gone, and the registry starts as an empty object.
  if (!spill(file("stubs.ps1"), all) || !spill(file("stub-types.ps1"), types) ||
      !spill(launcher, text) || !spill(file("calls"), "") || !spill(file("stderr"), "") ||
      !spill(file("registry.json"), "{}")) {
    ADD_FAILURE() << "cannot write the launcher at " << launcher;
    return;
  }
  // A file written by ofstream has no execute permission, and the launcher is started as a
  // program.
  std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
  available_ = true;
}

std::string RealPowerShell::file(std::string_view name) const {
  return dir_ + "/" + std::string(name);
}

std::string RealPowerShell::read(std::string_view name) const { return slurp(file(name)); }

std::vector<wire::Json> RealPowerShell::calls() const {
  std::vector<wire::Json> out;
  std::string text = read("calls");
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  for (const std::string& line : split_collect(text, '\n')) {
    std::string trimmed = trim_unicode(line);
    if (trimmed.empty()) continue;
    // Exceptions are off, so a line that is not JSON is pushed as a discarded value instead of
    // ending the read.
    out.push_back(wire::Json::parse(trimmed, nullptr, false));
  }
  return out;
}

std::vector<wire::Json> RealPowerShell::calls_of(std::string_view command) const {
  std::vector<wire::Json> out;
  for (wire::Json& call : calls()) {
    // The records are moved out of the temporary list calls() returned; their order stays the
    // order of the calls.
    if (call.value("command", "") == command) out.push_back(std::move(call));
  }
  return out;
}

wire::Json RealPowerShell::registry() const {
  std::string text = read("registry.json");
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return wire::Json::parse(text, nullptr, false);
}

std::string RealPowerShell::errors() const { return read("stderr"); }

int RealPowerShell::runs() const {
  const std::string text = read("runs");
  // The launcher appends one line at each start, before it looks at its arguments.
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace corvantix::testing
