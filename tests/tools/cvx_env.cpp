// Test helper: for each NAME argument prints "NAME=value" or "NAME unset" (UTF-8).
#include <cstdio>
#include <cstdlib>
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
std::wstring widen(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  // With length -1 the count includes the terminating NUL: "PATH" gives n = 5, so the string is
  // cut back to 4 characters.
  out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
  return out;
}

std::string narrow(const std::wstring& s) {
  // The explicit length means no NUL is counted, so the result needs no trimming.
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

bool lookup(const char* name, std::string& value) {
  const std::wstring wide = widen(name);
  // Cleared first, so that an error left by an earlier call cannot make a size of 0 read as "not
  // found".
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) {
    value.clear();
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  }
  std::wstring buffer(size, L'\0');
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), buffer.data(), size);
  // The sizing call counts the NUL, the filling call does not: "abc" gives size 4, then n = 3.
  buffer.resize(n);
  value = narrow(buffer);
  return true;
}
#else
// A variable set to nothing still returns true, so main prints "NAME=" and not "NAME unset".
bool lookup(const char* name, std::string& value) {
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  value = v;
  return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (lookup(argv[i], value)) {
      std::printf("%s=%s\n", argv[i], value.c_str());
    } else {
      std::printf("%s unset\n", argv[i]);
    }
  }
  return 0;
}
