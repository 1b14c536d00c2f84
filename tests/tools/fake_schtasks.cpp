// A schtasks.exe for tests, put where the system's would be. It appends each argument
// vector, as the program received it, to "schtasks-calls.txt" beside itself (arguments
// joined by tabs, one call per line) and keeps created tasks in "schtasks-tasks.txt":
// "/Create" adds or replaces one, "/Delete" removes one, "/Query" prints its CSV line,
// and both answer schtasks' not-found error for a missing task. "schtasks-script.txt"
// may hold the lines "next<TAB><text>" (the next run time that queries print, else
// "N/A") and "fail<TAB><verb><TAB><exit code><TAB><standard error>".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string folder_of(const std::string& program) {
  const std::size_t cut = program.find_last_of("/\\");
  return cut == std::string::npos ? "." : program.substr(0, cut);
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string piece;
  while (std::getline(in, piece, '\t')) out.push_back(piece);
  return out;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

std::string after(const std::vector<std::string>& args, const std::string& flag) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == flag) return args[i + 1];
  }
  return {};
}

int not_found() {
  std::fputs("ERROR: The system cannot find the file specified.\r\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = folder_of(argc > 0 ? argv[0] : "");
  std::vector<std::string> args(argv + 1, argv + argc);
  {
    std::ofstream calls(dir + "/schtasks-calls.txt", std::ios::binary | std::ios::app);
    for (std::size_t i = 0; i < args.size(); ++i) calls << (i ? "\t" : "") << args[i];
    calls << "\n";
  }
  const std::string verb = args.empty() ? "" : args[0];
  std::string next = "N/A";
  for (const std::string& line : lines_of(dir + "/schtasks-script.txt")) {
    const std::vector<std::string> f = fields(line);
    if (f.size() == 2 && f[0] == "next") next = f[1];
    if (f.size() == 4 && f[0] == "fail" && f[1] == verb) {
      std::fputs((f[3] + "\r\n").c_str(), stderr);
      return std::atoi(f[2].c_str());
    }
  }

  const std::string tasks_path = dir + "/schtasks-tasks.txt";
  std::map<std::string, std::string> tasks;
  for (const std::string& line : lines_of(tasks_path)) {
    const std::size_t tab = line.find('\t');
    tasks[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
  }
  const std::string name = after(args, "/TN");
  auto save = [&] {
    std::ofstream out(tasks_path, std::ios::binary | std::ios::trunc);
    for (const auto& [task, action] : tasks) out << task << "\t" << action << "\n";
  };
  if (verb == "/Create") {
    tasks[name] = after(args, "/TR");
    save();
    std::printf("SUCCESS: The scheduled task \"%s\" has successfully been created.\r\n",
                name.c_str());
    return 0;
  }
  if (verb == "/Delete") {
    if (tasks.erase(name) == 0) return not_found();
    save();
    std::printf("SUCCESS: The scheduled task \"%s\" was successfully deleted.\r\n", name.c_str());
    return 0;
  }
  if (verb == "/Query") {
    if (tasks.count(name) == 0) return not_found();
    std::printf("\"\\%s\",\"%s\",\"Ready\"\r\n", name.c_str(), next.c_str());
    return 0;
  }
  std::fputs("ERROR: Invalid argument/option.\r\n", stderr);
  return 1;
}
