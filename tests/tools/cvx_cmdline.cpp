// Test helper put in the place of cmd.exe: prints, as one line, its command line after
// the program (as the process was handed it: GetCommandLineW on Windows; on Linux the
// arguments joined by blanks, since the stand-in has already split them).
#include <cstdio>
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::wstring line = GetCommandLineW();
  // The program as CommandLineToArgvW reads argv[0]: quoted up to the next quote, or up
  // to the first blank.
  size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    at = line.find(L'"', 1);
    at = at == std::wstring::npos ? line.size() : at + 1;
  } else {
    while (at < line.size() && line[at] != L' ' && line[at] != L'\t') ++at;
  }
  while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) ++at;
  const std::wstring rest = line.substr(at);
  std::string utf8(rest.size() * 3 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, rest.data(), static_cast<int>(rest.size()),
                                    utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(static_cast<size_t>(n > 0 ? n : 0));
  std::printf("%s\n", utf8.c_str());
#else
  std::string rest;
  for (int i = 1; i < argc; ++i) rest += (i > 1 ? " " : "") + std::string(argv[i]);
  std::printf("%s\n", rest.c_str());
#endif
  return 0;
}
