// Stands in for an installer (and for msiexec.exe): writes its arguments, one a line,
// to "<its own path>.ran", so a test sees that it was started and with what.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::ofstream marker(std::string(argv[0]) + ".ran", std::ios::binary);
  for (int i = 1; i < argc; ++i) marker << argv[i] << "\n";
  return 0;
}
