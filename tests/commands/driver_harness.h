#pragma once
// Starts programs of the build root as child processes: the product executable and the
// command driver, which gets its request lines on standard input and answers on
// standard output. On Linux the child maps C: onto the test's own stand-in root.
#include <string>
#include <vector>

#include "support/temp_root.h"

namespace corvantix::testing {

// A program of the build root by a Windows path the process port can start in both
// builds ("Z:" is the host's root on Linux and under Wine); `name` without ".exe".
std::string build_root_program(const std::string& name);

struct ChildRun {
  int exit_code = -1;
  std::vector<std::string> out;  // standard output, one entry per line
  std::string err;               // standard error, line breaks as "\n"
};

// Runs `name` from the build root with `args`, and `input` on its standard input.
ChildRun run_build_root_program(TempRoot& root, const std::string& name,
                                const std::vector<std::string>& args,
                                const std::string& input = {});

// Runs the command driver with one request per entry of `requests`; returns when it
// has ended (after every reply).
ChildRun run_driver_child(TempRoot& root, const std::vector<std::string>& requests);

}  // namespace corvantix::testing
