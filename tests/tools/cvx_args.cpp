// Test helper: prints each argument it received as "[ARG]" on its own line (UTF-8).
// On Windows the command line is split by CommandLineToArgvW, the rules the
// launcher quotes for.
#include <cstdio>
#include <string>
#ifdef _WIN32
#include <windows.h>
// windows.h first: shellapi.h builds on its types.
#include <shellapi.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return 2;
  for (int i = 1; i < count; ++i) {
    const int wide_len = static_cast<int>(wcslen(args[i]));
    std::string utf8(static_cast<size_t>(wide_len) * 3, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, args[i], wide_len, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(static_cast<size_t>(n > 0 ? n : 0));
    std::printf("[%s]\n", utf8.c_str());
  }
  LocalFree(args);
#else
  for (int i = 1; i < argc; ++i) std::printf("[%s]\n", argv[i]);
#endif
  return 0;
}
