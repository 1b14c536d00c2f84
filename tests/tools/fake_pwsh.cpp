// Test helper standing in for PowerShell: started as "<fake> -NoProfile ... -File <script>
// [-Action <id>]", it reads the script file and plays back the recording it holds.
//
//   #exit N        exit with code N (default 0)
//   #stderr TEXT   TEXT and a line feed on standard error
//   #bom           a UTF-8 byte-order mark first on standard output
//   #flood N       N items of about 1 KiB each on standard output (a JSON array) and
//                  N KiB on standard error, written as they are made
//   #echo          one item whose meta holds the arguments after the program, the
//                  value of CORVANTIX_ACTION_ID (null when unset) and the script's bytes
//   other "#" lines are comments; every other line is copied to standard output.
//
// A Windows path "Z:\..." names the host's "/..." when this runs on Linux, as in the
// file-system stand-in.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {

#ifdef _WIN32
std::string narrow(const wchar_t* s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

std::wstring widen(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

std::vector<std::string> arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(narrow(wide[i]));
  LocalFree(wide);
  return out;
}

std::FILE* open_script(const std::string& path) { return _wfopen(widen(path).c_str(), L"rb"); }

bool action_variable(std::string& value) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(L"CORVANTIX_ACTION_ID", buffer, 4096);
  if (n == 0 || n >= 4096) return false;
  value = narrow(buffer);
  return true;
}
#else
std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::FILE* open_script(std::string path) {
  if (path.size() > 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') {
    path = path.substr(2);
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
  }
  return std::fopen(path.c_str(), "rb");
}

bool action_variable(std::string& value) {
  const char* v = std::getenv("CORVANTIX_ACTION_ID");
  if (v == nullptr) return false;
  value = v;
  return true;
}
#endif

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

void put(std::FILE* to, const std::string& text) { std::fwrite(text.data(), 1, text.size(), to); }

void flood(int count) {
  const std::string pad(1000, 'p');
  const std::string noise(1023, 'e');
  put(stdout, "[");
  for (int i = 0; i < count; ++i) {
    put(stdout, std::string(i == 0 ? "" : ",") + "{\"path\":\"HKCU\\\\Flood\\\\" +
                    std::to_string(i) + "\",\"kind\":\"registry-key\",\"meta\":\"" + pad + "\"}");
    put(stderr, noise + "\n");
  }
  put(stdout, "]\n");
}

void echo(const std::vector<std::string>& args, const std::string& script) {
  std::string list = "[";
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (i > 1) list += ",";
    list += json_string(args[i]);
  }
  list += "]";
  std::string action;
  const std::string action_json = action_variable(action) ? json_string(action) : "null";
  put(stdout, "[{\"path\":\"echo\",\"kind\":\"registry-value\",\"meta\":{\"args\":" + list +
                  ",\"action\":" + action_json + ",\"script\":" + json_string(script) + "}}]\n");
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args = arguments(argc, argv);
  std::string script;
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "-File") script = args[i + 1];
  }
  std::FILE* file = script.empty() ? nullptr : open_script(script);
  if (file == nullptr) {
    put(stderr, "fake_pwsh: cannot open the script '" + script + "'\n");
    return 9;
  }
  std::string content;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  std::fclose(file);

  int exit_code = 0;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t end = content.find('\n', at);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#exit ", 0) == 0) {
      exit_code = std::atoi(line.c_str() + 6);
    } else if (line.rfind("#stderr ", 0) == 0) {
      put(stderr, line.substr(8) + "\n");
    } else if (line == "#bom") {
      put(stdout, "\xEF\xBB\xBF");
    } else if (line.rfind("#flood ", 0) == 0) {
      flood(std::atoi(line.c_str() + 7));
    } else if (line == "#echo") {
      echo(args, content);
    } else if (line.rfind("#", 0) != 0) {
      put(stdout, line + "\n");
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  return exit_code;
}
