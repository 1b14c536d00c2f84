// Test helper: prints "window" when the process has a console window, else "no window".
#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#endif

int main() {
#ifdef _WIN32
  const bool window = GetConsoleWindow() != nullptr;
#else
  const bool window = false;
#endif
  std::puts(window ? "window" : "no window");
  return 0;
}
