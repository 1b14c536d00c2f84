// Stands in for an installer (and for msiexec.exe): writes its arguments, one a line,
// to "<its own path>.ran", so a test sees that it was started and with what. The file is
// written aside and renamed, so a test that sees it never reads it half written.
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const std::string marker = std::string(argv[0]) + ".ran";
  const std::string part = marker + ".part";
  {
    std::ofstream out(part, std::ios::binary);
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
    if (!out.flush()) return 1;
  }
  return std::rename(part.c_str(), marker.c_str()) == 0 ? 0 : 1;
}
