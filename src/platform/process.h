#pragma once
// Process-launching port: children start without a window; output is captured
// and read line by line on one thread per pipe.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace corvantix::platform {

struct ProcessSpec {
  // Absolute path of the program (preferred), or a bare name resolved by the
  // platform's own search.
  std::string program;
  std::vector<std::string> args;  // quoted by the platform's rules on Windows
  // When set, passed verbatim as the command line after the program (as `cmd /c`
  // needs); `args` is then ignored.
  std::optional<std::string> raw_args;
  // Added to (or, with no value, removed from) the inherited environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string working_dir;  // empty: inherit
  std::string stdin_data;   // written, then standard input is closed
};

struct ProcessOutput {
  int exit_code = -1;
  std::string out;  // raw bytes
  std::string err;
};

using LineHandler = std::function<void(const std::string& line)>;

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual std::uint32_t pid() const = 0;
  // Waits for the child and for both pipe readers; returns the exit code.
  virtual int wait() = 0;
  // Kills the child and every process it started.
  virtual bool kill_tree() = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Runs to the end and returns both outputs whole.
  virtual Result<ProcessOutput> run(const ProcessSpec& spec) const = 0;
  // Starts; each complete line (without its line break, "\r" removed) goes to the
  // handler of its pipe, called on that pipe's reader thread.
  virtual Result<std::unique_ptr<ChildProcess>> start(const ProcessSpec& spec, LineHandler on_out,
                                                      LineHandler on_err) const = 0;
  // Starts without waiting and lets go of the child at once: no pipes (standard handles
  // go nowhere), no handles kept, the child may outlive this process. Returns its id.
  virtual Result<std::uint32_t> spawn_detached(const ProcessSpec& spec) const = 0;
  // Kills a process and its descendants by id.
  virtual bool kill_tree(std::uint32_t pid) const = 0;
  // Searches PATH for an executable; empty and relative PATH entries are skipped.
  virtual std::optional<std::string> find_in_path(const std::string& name) const = 0;
  // Absolute path of a Windows system program ("C:\Windows\System32\<name>").
  virtual std::string system_program(const std::string& name) const = 0;
};

// Windows command-line quoting of one argument (CommandLineToArgvW rules).
std::string quote_windows_arg(const std::string& arg);
std::string build_windows_command_line(const std::string& program,
                                       const std::vector<std::string>& args);

}  // namespace corvantix::platform
