// Test helper standing in for Windows PowerShell where the system keeps it
// (System32\WindowsPowerShell\v1.0\powershell.exe of the stand-in drive on Linux, of the
// Wine prefix under Wine). It plays recorded answers kept beside it and records each start.
//
// Every start appends one JSON line to "<own path>.calls":
//   {"args":[the arguments after the program],"env":{"NAME":"value",...},"answer":"file"}
// ("answer" is the name of the answer played, null when there was none).
//
// The answers are the files of the folder "<own path>.answers", taken in name order:
//   - a file whose first line is "#when TEXT" answers every start whose script (the
//     argument after "-Command", else all arguments joined by spaces) holds TEXT; the
//     first such file answers;
//   - the other files answer in turn: the n-th start that no "#when" file answers plays
//     the n-th of them (the count is kept in "<own path>.turn").
// A start without an answer writes "fake_powershell: no recorded answer" on standard
// error and exits with 1.
//
// An answer is played line by line:
//   #exit N        exit with code N once the answer is played (default 0)
//   #stderr TEXT   TEXT and a line feed on standard error
//   #bom           a UTF-8 byte-order mark on standard output
//   #raw TEXT      TEXT on standard output with "\r" and "\n" read as CR and LF, and no
//                  line feed added
//   #run P A...    runs program P with the arguments A (split at spaces), sharing the
//                  standard handles, and waits for it
//   #spawn P A...  the same without waiting: P may outlive this process
//   #touch FILE    creates FILE (a host path)
//   every other line is copied to standard output with a line feed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
extern char** environ;
#endif

#include "platform/process_entry.h"
#include "wire/json.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
std::string narrow(std::wstring_view s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

fs::path self_path() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return fs::path(std::wstring(self, n));
}

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> out;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return out;
  for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1) {
    const std::wstring entry(e);
    const size_t eq = entry.find(L'=', 1);  // names like "=C:" are the shell's, not ours
    if (entry.front() == L'=' || eq == std::wstring::npos) continue;
    out.emplace_back(narrow(std::wstring_view(entry).substr(0, eq)),
                     narrow(std::wstring_view(entry).substr(eq + 1)));
  }
  FreeEnvironmentStringsW(block);
  return out;
}
#else
fs::path self_path() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  return fs::path(std::string(self, static_cast<size_t>(n)));
}

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    out.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return out;
}
#endif

fs::path beside(const fs::path& self, const char* suffix) {
  fs::path p = self;
  p += suffix;
  return p;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string script_of(const std::vector<std::string>& args) {
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "-Command") return args[i + 1];
  }
  std::string joined;
  for (size_t i = 1; i < args.size(); ++i) joined += (i > 1 ? " " : "") + args[i];
  return joined;
}

// The answer's file name and text, or nothing.
std::optional<std::pair<std::string, std::string>> choose_answer(const fs::path& self,
                                                                 const std::string& script) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(beside(self, ".answers"), ec)) {
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::pair<std::string, std::string>> in_turn;
  for (const fs::path& file : files) {
    std::string text = read_all(file);
    const std::string head = first_line(text);
    if (head.rfind("#when ", 0) == 0) {
      if (script.find(head.substr(6)) == std::string::npos) continue;
      const size_t body = text.find('\n');
      return std::pair(file.filename().string(),
                       body == std::string::npos ? std::string() : text.substr(body + 1));
    }
    in_turn.emplace_back(file.filename().string(), std::move(text));
  }
  const fs::path turn_file = beside(self, ".turn");
  const size_t turn = static_cast<size_t>(std::atoi(read_all(turn_file).c_str()));
  std::ofstream(turn_file, std::ios::binary | std::ios::trunc) << (turn + 1);
  if (turn >= in_turn.size()) return std::nullopt;
  return in_turn[turn];
}

void put(std::FILE* to, const std::string& text) { std::fwrite(text.data(), 1, text.size(), to); }

std::string unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
      out.push_back(text[i + 1] == 'r' ? '\r' : '\n');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Starts argv[0] with the rest, inheriting the standard handles; waits when asked.
void start_program(const std::vector<std::string>& argv, bool wait) {
  if (argv.empty()) return;
  std::fflush(stdout);
  std::fflush(stderr);
#ifdef _WIN32
  std::wstring line;
  for (const std::string& a : argv) {
    if (!line.empty()) line += L' ';
    line += L'"' + std::filesystem::path(a).wstring() + L'"';
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return;
  }
  if (wait) WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
#else
  std::vector<char*> ptrs;
  std::vector<std::string> copy = argv;
  for (std::string& a : copy) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, copy[0].c_str(), nullptr, nullptr, ptrs.data(), environ) != 0) return;
  if (wait) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
#endif
}

int play(const std::string& answer) {
  int exit_code = 0;
  size_t at = 0;
  while (at < answer.size()) {
    size_t end = answer.find('\n', at);
    if (end == std::string::npos) end = answer.size();
    std::string line = answer.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#exit ", 0) == 0) {
      exit_code = std::atoi(line.c_str() + 6);
    } else if (line.rfind("#stderr ", 0) == 0) {
      put(stderr, line.substr(8) + "\n");
    } else if (line == "#bom") {
      put(stdout, "\xEF\xBB\xBF");
    } else if (line.rfind("#raw ", 0) == 0) {
      put(stdout, unescaped(line.substr(5)));
    } else if (line.rfind("#run ", 0) == 0) {
      start_program(words(line.substr(5)), true);
    } else if (line.rfind("#spawn ", 0) == 0) {
      start_program(words(line.substr(7)), false);
    } else if (line.rfind("#touch ", 0) == 0) {
      std::ofstream(line.substr(7)) << "1";
    } else {
      put(stdout, line + "\n");
    }
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args = corvantix::platform::command_line_arguments(argc, argv);
  const fs::path self = self_path();
  if (self.empty()) return 3;
  const auto answer = choose_answer(self, script_of(args));

  nlohmann::json call;
  call["args"] = nlohmann::json::array();
  for (size_t i = 1; i < args.size(); ++i) call["args"].push_back(args[i]);
  call["env"] = nlohmann::json::object();
  for (const auto& [name, value] : environment()) call["env"][name] = value;
  call["answer"] = answer ? nlohmann::json(answer->first) : nlohmann::json();
  std::ofstream(beside(self, ".calls"), std::ios::binary | std::ios::app)
      << call.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";

  int code = 1;
  if (answer) {
    code = play(answer->second);
  } else {
    put(stderr, "fake_powershell: no recorded answer\n");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  return code;
}
