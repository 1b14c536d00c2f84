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

#ifndef _WIN32
// One command driver that stays up between requests, for commands that build on what an
// earlier command of the same process left (the duplicate scan that a deletion checks
// against). Linux only: the driver sees the test's own stand-in root only there.
class DriverSession {
 public:
  explicit DriverSession(TempRoot& root);
  ~DriverSession();
  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;

  // Sends one request line and answers the reply line of its id (events are passed
  // over); empty when the driver ends first.
  std::string call(int id, const std::string& request);

 private:
  int pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;
  bool hung_ = false;
};
#endif

}  // namespace corvantix::testing
